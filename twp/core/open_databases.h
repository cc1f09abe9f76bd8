#pragma once
// The databases a procedure of the settings and preset stores works on, handed in by the caller
// that opened them. The global database is always open; the user database may be absent (the
// user part of the work is then skipped).
namespace platform::db {
class Database;
}

namespace core {

struct OpenDatabases {
    platform::db::Database& global;
    platform::db::Database* user = nullptr;
};

}  // namespace core
