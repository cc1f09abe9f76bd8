#pragma once
// A table layout as data: what creation builds and what the layout check compares against.
#include <QString>
#include <QVariant>
#include <vector>

namespace platform::db {

enum class FieldType { Text, Memo, Boolean, Byte, Integer, Long, Double, Date, AutoLong };

struct FieldDef {
    QString name;
    FieldType type;
    int size = 0;  // Text(n): n characters at most; 0 for the other types
};

struct IndexDef {
    QString name;  // as the layout names it; made unique inside the file when repeated
    QStringList fields;  // in key order
    bool primary = false;
    bool unique = false;
    QString where;  // SQLite condition on the table's fields: only the rows meeting it are
        // in the index (none in the layouts; the extra indexes use it)
};

struct TableDef {
    QString name;
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;
};

// What a table in an open file looks like (the layout check and the upgrade read it).
struct FieldInfo {
    QString name;
    FieldType type;
    int size = 0;
};

}  // namespace platform::db
