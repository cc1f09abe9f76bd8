#pragma once
// The text exchange files: one kind of directory data per file (carriers, recipients, groups or
// group members), comma-separated, every line ended by CR LF, line 1 the column names, every record
// beginning with the version "500". Items: a text between double quotes (a double quote inside
// written doubled), a whole number in plain digits, "#TRUE#" / "#FALSE#", and "#NULL#" for a field
// without a value. The bytes are Windows-1252.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace exchange {

enum class Kind { Carriers, Recipients, Groups, Members };
enum class Form { Text, Number, YesNo };

struct Column {
    QString header;  // the name in line 1
    QString field;  // the database field; empty for the version column
    Form form;
};

// The columns of a kind in file order, the version first.
const std::vector<Column>& columns(Kind kind);
QString table_of(Kind kind);
QString default_file_name(Kind kind);  // carriers.txt, recip.txt, groups.txt, members.txt
// "carrier", "recipient", "group", "group member": the word the count messages use.
QString noun(Kind kind);

inline const QString kFormatVersion = QStringLiteral("500");
inline const QString kNullItem = QStringLiteral("#NULL#");

// One item as the file holds it; false when a text cannot be written (a line break, or a
// character Windows-1252 does not have).
bool encode_item(const QVariant& value, Form form, QString* item);

// The items of one line. A quoted item runs to its closing quote (a doubled quote inside is one
// quote) and whatever follows it up to the comma is dropped; any other item runs to the comma,
// without its outer blanks. Quoted items are marked so that "#NULL#" written as text stays text.
struct Item {
    QString text;
    bool quoted = false;
};
std::vector<Item> split_line(const QString& line);

}  // namespace exchange
