#include "twp/core/db_access.h"

#include "common/file_procs.h"
#include "common/queue_indexes.h"
#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/twnet_state.h"
#include "twp/schema/create_database.h"
#include "twp/schema/null_repair.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace core {

namespace {

const QString kDbFile = QStringLiteral("twp.mdb");
const QString kCompactFile = QStringLiteral("twptmp.mdb");

// Opens (creating when missing) one of the two databases; a refused password asks again until the
// file opens or the user cancels, which ends the program.
std::unique_ptr<platform::db::Database> openOrCreate(const QString& path, bool global, const QString& procedure)
{
    return platform::trapped(procedure, [&]() -> std::unique_ptr<platform::db::Database> {
        // A link in the file's place, even one that leads nowhere, is not replaced by a new
        // database: the open refuses it and says so.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            // A failed creation is reported under the creating procedure's own name (the trailing
            // blank belongs to it), and only the creation is tried again.
            if (global)
                platform::trapped(QStringLiteral("Procedure: CreateNewGlobalDatabase "),
                                  [&] { schema::CreateNewGlobalDatabase(path); });
            else
                platform::trapped(QStringLiteral("Procedure: CreateNewUserDatabase "),
                                  [&] { schema::CreateNewUserDatabase(path); });
        }
        for (;;) {
            try {
                const bool settled = state().layout_current;
                auto db = platform::db::Database::open(path, state().db_password,
                                                       settled ? platform::db::Database::Journal::Wal
                                                               : platform::db::Database::Journal::AsFound);
                if (global && settled)
                    common::add_queue_indexes(*db);
                platform::do_events();
                return db;
            } catch (const platform::db::DbError& e) {
                if (e.condition() != platform::db::Condition::WrongPassword)
                    throw;
                std::optional<QString> typed = ask_db_password();
                if (!typed) {
                    state().password_cancelled = true;
                    platform::end_program(1);
                }
                state().db_password = typed->left(14);
            }
        }
    });
}

void closeQuietly(std::unique_ptr<platform::db::Database>& db)
{
    db.reset();  // closing never reports a failure
    platform::do_events();
}

// One database's compaction: false when it stopped on an error (the caller ends there too).
bool compactOne(const QString& folder, bool global, const ShownStep& shown)
{
    const QString file = folder + kDbFile;
    const QString tmp = folder + kCompactFile;
    if (common::isfile(tmp)) {
        const bool deleted = common::cankill(tmp);
        platform::do_events();
        if (!deleted)
            return true;  // this one is skipped; the other is still compacted
    }
    // The compaction reads what the WAL holds and writes it into the file while it runs: the close
    // need not do that first.
    if (global ? global_db_open() : user_db_open())
        (global ? global_db() : user_db()).leaveWalOnClose();
    if (global)
        close_database();
    else
        close_user_database();
    platform::do_events();
    // The compacted file replaces the database before the exclusive lock is given up: another
    // program (the engine) that opened the old file in between would write where the replacement
    // then throws it away. twptmp.mdb stays beside it as a copy of the result.
    const QString password = state().db_password;
    const auto step = [&] {
        platform::db::Database::compact(file, tmp, password, platform::db::Database::Replace::Source);
    };
    if (shown)
        shown(global ? QStringLiteral("Compacting the global database...")
                     : QStringLiteral("Compacting the user database..."),
              step);
    else
        step();
    platform::do_events();
    if (global)
        open_database();
    else
        open_user_database();
    platform::do_events();
    return true;
}

}  // namespace

QString global_db_path() { return state().global_db_folder + kDbFile; }
QString user_db_path() { return state().user_db_folder + kDbFile; }

QString older_product_database()
{
    // The older product's Windows program folder has no fixed place here: an installation (or a
    // test) names the file; otherwise it is looked for where such a copy would be put.
    const QString named = qEnvironmentVariable("TWP_OLDER_PRODUCT_DB");
    return named.isEmpty() ? QStringLiteral("/opt/tidewell 32/tidewell.mdb") : named;
}

void open_database()
{
    if (global_db_open())
        return;
    state().global_db = openOrCreate(global_db_path(), true, QStringLiteral("Procedure: open_database"));
}

void open_user_database()
{
    if (user_db_open())
        return;
    state().user_db = openOrCreate(user_db_path(), false, QStringLiteral("Procedure: open_user_database"));
}

void settle_databases()
{
    state().layout_current = true;
    if (global_db_open()) {
        global_db().useWal();
        common::add_queue_indexes(global_db());
    }
    if (user_db_open())
        user_db().useWal();
}

void close_database()
{
    if (global_db_open())
        closeQuietly(state().global_db);
}

void close_user_database()
{
    if (user_db_open())
        closeQuietly(state().user_db);
}

UserDatabaseUse::UserDatabaseUse()
{
    if (user_db_open())
        return;
    open_user_database();
    m_opened = true;
}

UserDatabaseUse::~UserDatabaseUse()
{
    if (m_opened)
        close_user_database();
}

void compact_databases(const ShownStep& shown)
{
    state().compacting = true;
    const auto done = qScopeGuard([] { state().compacting = false; });
    try {
        if (!compactOne(state().global_db_folder, true, shown))
            return;
        if (!compactOne(state().user_db_folder, false, shown))
            return;
        open_database();
        open_user_database();
        schema::repair_nulls(global_db(), user_db());
        platform::do_events();
    } catch (const platform::ProgramExit&) {
        throw;
    } catch (const std::exception&) {
        // A file another process holds, or any other failure: the compaction ends silently and
        // the next open reopens whatever was closed.
    }
}

namespace {

long drawOn(platform::db::Database& db, platform::db::Transaction::Nesting nesting)
{
    // One immediate transaction makes the read-increment-write atomic across processes.
    platform::db::Transaction tx(db, nesting);
    const QVariant id = db.scalar(QStringLiteral("SELECT min(rowid) FROM tw_counters"));
    if (!id.isValid() || id.isNull())
        throw platform::db::DbError(platform::db::Condition::Other, QStringLiteral("No current record."));
    const qint64 current =
        db.scalar(QStringLiteral("SELECT tw_unique FROM tw_counters WHERE rowid = ?"), {id}).toLongLong();
    const long next = (current + 1 > kUniqueMax || current < 0) ? 1 : long(current + 1);
    db.execute(QStringLiteral("UPDATE tw_counters SET tw_unique = ? WHERE rowid = ?"), {qint64(next), id});
    tx.commit();
    return next;
}

}  // namespace

bool user_write_possible()
{
    if (!global_db_open() || !global_db().inTransaction())
        return true;
    platform::msgbox(QStringLiteral("Tidewell Pro is busy with work that writes to the database. Try again once it "
                                    "has finished."),
                     platform::Buttons::Ok, QStringLiteral("Tidewell Pro"));
    return false;
}

long draw_unique(platform::db::Database& db) { return drawOn(db, platform::db::Transaction::JoinCaller); }

long get_unique()
{
    open_database();
    if (!user_write_possible())
        throw WriteRefused{};
    return platform::trapped(QStringLiteral("Procedure: get_unique"), [] {
        const long n = drawOn(global_db(), platform::db::Transaction::Own);
        platform::do_events();
        return n;
    });
}

}  // namespace core
