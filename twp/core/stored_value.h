#pragma once
// A cell as a list stores it: Null, integer, real, text (dates too, in their stored text) or
// blob, with no conversion by the column's declared type.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace core {

inline QVariant stored_value(sqlite3_stmt* s, int c)
{
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(s, c));
    case SQLITE_FLOAT: return sqlite3_column_double(s, c);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
    }
}

}  // namespace core
