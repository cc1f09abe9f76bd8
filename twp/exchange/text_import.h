#pragma once
// Reading a text exchange file of one kind into the global database. The whole file is checked
// before anything is written: a record with the wrong number of items, a number or yes/no item of
// the wrong form, a text longer than its field or a record without a name refuses the file, with
// its line number. The records then go in as one transaction: skipped where the name (or the
// member pair) exists, or, with overwrite, replacing what exists. Every value is a bound parameter.
#include "twp/exchange/exchange_format.h"

#include <QString>
#include <QStringList>

namespace platform::db {
class Database;
}

namespace exchange {

struct ImportOutcome {
    QString title;  // empty: nothing to show
    QString message;
    int imported = 0;
    int skipped = 0;
    bool changed = false;  // the transaction committed
};

ImportOutcome import_text(platform::db::Database& db, Kind kind, const QString& path, bool overwrite);

// The file's lines (UTF-8 when valid, else Windows-1252; empty lines dropped), with their numbers.
// A last line with no line end after it is kept with `ended` false: the writer ends every record
// with one, so such a line is a record cut short.
struct Line {
    int number;
    QString text;
    bool ended = true;
};
std::vector<Line> read_lines(const QByteArray& bytes);

}  // namespace exchange
