#pragma once
// The databases a procedure of the settings and preset stores works on, handed in by the caller
// that opened them. The global database is always open; the user database may be absent (the
// user part of the work is then skipped).
namespace twdb { class Database; }

namespace TWNet {

struct OpenDatabases {
    twdb::Database& global;
    twdb::Database* user = nullptr;
};

}  // namespace TWNet
