#pragma once
// A cheap test for "has anything been written to the file since then": SQLite's data_version
// counts commits by other connections (the engine, another twp), the connection's own count of
// changed rows covers this program's writes. Two equal stamps mean nothing was written in
// between, so an unchanged list is not read again; unequal stamps say only that something
// somewhere in the file may have changed.
#include <QtGlobal>

namespace platform::db {

class Database;

struct ChangeStamp {
    qint64 others = -1;
    qint64 own = -1;

    bool valid() const { return others >= 0; }
    friend bool operator==(const ChangeStamp&, const ChangeStamp&) = default;
};

ChangeStamp change_stamp(const Database& db);

}  // namespace platform::db
