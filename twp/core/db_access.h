#pragma once
// Opening, closing and compacting the two databases, and the unique counter both programs draw
// transaction numbers from.
#include "twp/core/open_databases.h"
#include "twp/core/twnet_state.h"

#include <QString>
#include <functional>

namespace platform::db {
class Database;
}

namespace core {

constexpr long kUniqueMax = 2000000000;  // the number after it is 1

QString global_db_path();  // <global folder>/twp.mdb
QString user_db_path();
// The older single-carrier product's database, offered for import at a first start and by the
// import window.
QString older_product_database();

// Opens the database when it is not open yet, creating a missing file. A file that refuses the
// password in hand asks for it (prompt) until it opens or the user cancels, which ends the program.
// Until settle_databases() an open leaves the file as it is (its journal mode, its indexes): a file
// the start refuses, or whose upgrade fails, must stay as it was, and so must the copies taken
// before the upgrade.
void open_database();
void open_user_database();
// Once the start has found the layout current: the open databases, and every later open, are set up
// for sharing with the engine (WAL) and the global one gets the queue's extra indexes.
void settle_databases();
void close_database();
void close_user_database();

// The user database for the length of one piece of work: opened when it is closed, and closed
// again at the end when this opened it. The program keeps it closed between uses.
class UserDatabaseUse {
public:
    UserDatabaseUse();
    ~UserDatabaseUse();
    UserDatabaseUse(const UserDatabaseUse&) = delete;
    UserDatabaseUse& operator=(const UserDatabaseUse&) = delete;

private:
    bool m_opened = false;
};

// The one way the main program reaches both databases for a piece of work (loading or saving the
// settings, the presets, the passwords): fn runs on the global database, which stays open once
// opened, and on the user database, open for the call only.
template <class F> decltype(auto) with_databases(F&& fn)
{
    open_database();
    const UserDatabaseUse use;
    return fn(OpenDatabases{global_db(), &user_db()});
}

// Compacts both databases through twptmp.mdb in their folders, reopens them and repairs Null
// fields. Errors end it silently; a file another process holds is left alone. The compaction of
// each file (the long part, with both databases closed) runs through `shown` when there is one:
// shown(what it does, the step) runs the step, as a window shows the text.
using ShownStep = std::function<void(const QString& text, const std::function<void()>& step)>;
void compact_databases(const ShownStep& shown = {});

// Whether a user's action (a button that changes the queue) may write the global database now:
// not while other work that lets events run (an import, row by row) holds a transaction open on
// the connection, which refuses the write. The user is told so and may try again after it.
bool user_write_possible();

// Thrown where a user's action would write the global database while other work that lets events
// run holds a transaction open on it: the user was told (as by user_write_possible) and nothing
// was written. Not a std::exception, so no error trap takes it for a failure of the program; the
// window that began the action catches it and stays as it was.
struct WriteRefused {};

// The next number of the shared counter, stored before it is returned. Atomic across processes.
// Refused (WriteRefused) inside other work's transaction: its own transaction cannot begin there.
long get_unique();
// The same on any open global database (the engine's WCTP sender shares it), as part of the
// caller's transaction when one is open: rows that carry the number draw it inside their own
// transaction, so that their rollback takes the draw with it.
long draw_unique(platform::db::Database& db);

}  // namespace core
