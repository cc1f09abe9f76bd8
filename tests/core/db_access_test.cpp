/*
 * Checks how the global and user databases are created, opened, unlocked by password, drawn from
 * for unique numbers and compacted. The core functions share one state holding the folders, the
 * password and the compacting flag, so the fixture resets it and points it at temporary folders
 * before anything is opened. Clock, waiter, prompter and program end are replaced, which makes
 * pauses fast and turns messages and exits into values a test can check. Rival programs are real
 * forked processes in some tests, and in others a waiter that acts whenever compaction lets events
 * run.
 */
#include "twp/core/db_access.h"

#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/error_handler.h"
#include "twp/core/twnet_state.h"
#include "twp/schema/global_layout.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class DbAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the folders are set, because they live in the state being reset.
        core::reset_state();
        QDir().mkpath(dir.filePath("global"));
        QDir().mkpath(dir.filePath("user"));
        // The slash at the end is needed: file names such as twptmp.mdb are appended to the folder
        // as it stands.
        core::state().global_db_folder = dir.filePath("global") + '/';
        core::state().user_db_folder = dir.filePath("user") + '/';
        platform::setClock(&clock);
        platform::setWaiter(&waiter);
        platform::setPrompter(&prompts);
        platform::setEndProgramThrows(true);
        core::install_error_handler();
    }
    void TearDown() override
    {
        // The password prompt may refer to local variables of a finished test, so it is dropped
        // first. The rest undoes SetUp in reverse, and the waiter is uninstalled before the clock
        // it runs on.
        core::set_db_password_prompt({});
        core::reset_state();
        platform::setErrorPolicy(nullptr);
        platform::setEndProgramThrows(false);
        platform::setPrompter(nullptr);
        platform::setWaiter(nullptr);
        platform::setClock(nullptr);
    }

    QTemporaryDir dir;
    platform::FakeClock clock;
    // Built on the clock, so clock has to be declared above it.
    platform::FastWaiter waiter{clock, 500};
    platform::ScriptedPrompter prompts;
};

TEST_F(DbAccess, FirstOpenCreatesBothDatabasesComplete)
{
    core::open_database();
    core::open_user_database();
    ASSERT_TRUE(core::global_db_open());
    EXPECT_EQ(core::global_db().tableNames().size(), 8);
    EXPECT_EQ(core::user_db().tableNames().size(), 2);
    EXPECT_EQ(core::global_db().scalar("select count(*) from tw_settings").toInt(), 81);
    EXPECT_EQ(core::global_db().scalar("select tw_unique from tw_counters").toInt(), 1);
    // Opening again keeps the same connection.
    platform::db::Database* first = &core::global_db();
    core::open_database();
    // Compares addresses: a second open must not replace the object that callers may hold a
    // reference to.
    EXPECT_EQ(first, &core::global_db());
    core::close_database();
    // Closing a database that is already closed does nothing and raises no message.
    core::close_database();
    EXPECT_FALSE(core::global_db_open());
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(DbAccess, AFailedCreationIsReportedUnderTheCreatingProcedure)
{
    // A data folder whose path runs through a file: no database can be made there, not even by root.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        bool global;
        const char* procedure;
    };
    for (const Case c :
         {Case{true, "in Procedure: CreateNewGlobalDatabase "}, Case{false, "in Procedure: CreateNewUserDatabase "}}) {
        // Drops the messages of the previous case, so that the global failure can't satisfy the
        // check for the user database.
        prompts.clear();
        (c.global ? core::state().global_db_folder : core::state().user_db_folder) = dir.filePath("blocker/db") + '/';
        EXPECT_THROW(c.global ? core::open_database() : core::open_user_database(), platform::ProgramExit);
        const QStringList texts = prompts.texts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts.last().contains(QLatin1String(c.procedure))) << texts.join('\n').toStdString();
        // The failure must be reported under the creating procedure alone, with no opening
        // procedure named in any of the messages.
        EXPECT_FALSE(texts.join('\n').contains("open_")) << texts.join('\n').toStdString();
    }
}

TEST_F(DbAccess, CounterWrapsAfterTwoBillionToOne)
{
    core::open_database();
    // A draw adds one, stores the result and returns it. From 1999999999 the first draw gives
    // 2000000000, the highest value, the next goes back to 1, and the one after gives 2.
    core::global_db().execute("update tw_counters set tw_unique = 1999999999");
    EXPECT_EQ(core::get_unique(), 2000000000);
    EXPECT_EQ(core::get_unique(), 1);
    EXPECT_EQ(core::get_unique(), 2);
    EXPECT_EQ(core::global_db().scalar("select tw_unique from tw_counters").toInt(), 2);
}

TEST_F(DbAccess, DrawsFromSeveralProcessesAreAllDistinct)
{
    core::open_database();
    const QString path = core::global_db_path();
    // Closed before the fork so that no child inherits an open connection; each opens its own.
    core::close_database();
    constexpr int kProcs = 4, kDraws = 40;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            // Exit status of the child: 0 when all draws were sent, 1 after an exception, 2 after
            // a short write.
            int status = 0;
            try {
                auto db = platform::db::Database::open(path);
                for (int i = 0; i < kDraws; ++i) {
                    long n = core::draw_unique(*db);
                    // Writes this small to a pipe are atomic, so numbers from the four children
                    // can't be mixed together.
                    if (::write(fds[1], &n, sizeof n) != sizeof n)
                        status = 2;
                }
            } catch (...) {
                // An exception must not leave this block, or the child would go on running the
                // parent's test code.
                status = 1;
            }
            ::_exit(status);
        }
        kids.push_back(pid);
    }
    ::close(fds[1]);
    // A set drops duplicates, so it reaches 4 * 40 = 160 only if no number was drawn twice.
    QSet<long> seen;
    long n;
    // Ends when every child has exited. The parent's own write end had to be closed first, or this
    // read would wait for ever.
    while (::read(fds[0], &n, sizeof n) == sizeof n)
        seen.insert(n);
    ::close(fds[0]);
    for (pid_t k : kids) {
        int st = 0;
        ::waitpid(k, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    EXPECT_EQ(seen.size(), kProcs * kDraws);
    auto db = platform::db::Database::open(path);
    // The counter starts at 1 and each draw adds one, so 161 shows that no draw was lost.
    EXPECT_EQ(db->scalar("select tw_unique from tw_counters").toInt(), 1 + kProcs * kDraws);
}

TEST_F(DbAccess, WrongPasswordAsksUntilTheRightOneOrCancel)
{
    core::open_database();
    core::global_db().setPassword("secret");
    core::close_database();

    // Opening tries the stored "wrong", asks and gets "nope", asks again and gets "secret": two
    // questions. The accepted password is then kept in the state.
    QStringList answers{"nope", "secret"};
    int asked = 0;
    core::set_db_password_prompt([&]() -> std::optional<QString> {
        ++asked;
        return answers.takeFirst();
    });
    core::state().db_password = "wrong";
    core::open_database();
    EXPECT_TRUE(core::global_db_open());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(core::state().db_password, "secret");
    core::close_database();

    // Forgets the accepted password so that opening has to ask again. An answer of nullopt means
    // cancel, which ends the program and leaves the database closed.
    core::state().db_password.clear();
    core::set_db_password_prompt([]() -> std::optional<QString> { return std::nullopt; });
    EXPECT_THROW(core::open_database(), platform::ProgramExit);
    EXPECT_FALSE(core::global_db_open());
}

// Turns each row into one line, "table:value|value", in rowid order, so that two databases can be
// compared as lists. A Null prints as an empty field and can't be told from empty text.
QStringList dump(platform::db::Database& db)
{
    QStringList out;
    for (const QString& t : db.tableNames()) {
        auto rs = db.query("select * from " + t + " order by rowid");
        for (; !rs.eof(); rs.moveNext()) {
            QStringList row;
            for (int c = 0; c < rs.fieldNames().size(); ++c)
                row << rs.value(c).toString();
            out << t + ":" + row.join('|');
        }
    }
    return out;
}

TEST_F(DbAccess, CompactionLeavesACopyOfTheCompactedFileAndRepairsNulls)
{
    core::open_database();
    core::open_user_database();
    // Only the name is given, so the maximum starts as Null and gives the repair something to
    // change.
    core::global_db().execute("insert into tw_recipients (tw_name) values ('bob')");
    // A leftover from an earlier compaction is replaced.
    QFile old(core::state().global_db_folder + "twptmp.mdb");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Not a database, so opening the copy below would fail if this file were left in place.
    old.write("stale");
    old.close();

    core::compact_databases();
    ASSERT_TRUE(core::global_db_open());
    ASSERT_TRUE(core::user_db_open());
    // The repair ran after the copy: the recipient's Null maximum became 240.
    EXPECT_EQ(core::global_db().scalar("select tw_maxchars from tw_recipients where tw_name = 'bob'").toInt(), 240);
    for (const QString& folder : {core::state().global_db_folder, core::state().user_db_folder}) {
        auto copy = platform::db::Database::open(folder + "twptmp.mdb");
        auto& live = folder == core::state().global_db_folder ? core::global_db() : core::user_db();
        // Bob's line begins "tw_recipients:bob|||||" in the copy and "tw_recipients:bob||||240|"
        // in the live file, because the fifth field was repaired after copying. The copy's line is
        // adjusted before comparing.
        QStringList a = dump(*copy), b = dump(live);
        if (&live == &core::global_db()) {
            // Only the repaired field differs from the compacted copy.
            a.replaceInStrings(QRegularExpression("^tw_recipients:bob\\|\\|\\|\\|\\|"), "tw_recipients:bob||||240|");
        }
        EXPECT_EQ(a, b) << folder.toStdString();
    }
}

// Another program writes whenever the compaction lets events run: every write that got in must
// still be there afterwards, so the file may not be opened between the compaction and the
// replacement of the file by its compacted copy.
class WritingWhileWaiting : public platform::Waiter {
public:
    explicit WritingWhileWaiting(QString path) : m_path(std::move(path)) {}
    // The length of the pause is ignored; what matters is that each one gives the writer a turn.
    void sleepMs(qint64) override { processEvents(); }
    bool waitUntil(const std::function<bool()>& done, qint64) override
    {
        // One turn, then a single look at the condition: there is no loop, so the result is false
        // if it does not hold yet.
        processEvents();
        return done();
    }
    void processEvents() override
    {
        try {
            // A connection of its own for each turn, closed again at the end of the block, as a
            // separate program would have.
            auto db = platform::db::Database::open(m_path);
            // Numbered by successful writes, so a refused attempt uses its number again and names
            // stay unique.
            const QString name = QStringLiteral("writer%1").arg(written.size());
            db->execute("insert into tw_recipients (tw_name) values (?)", {name});
            // Reached only when the insert did not throw, so the list holds exactly the rows that
            // must survive.
            written << name;
        } catch (const platform::db::DbError&) {
            // held exclusively by the compaction: nothing written
        }
    }
    QStringList written;

private:
    QString m_path;
};

TEST_F(DbAccess, WritesOfAnotherProgramDuringCompactionAreKept)
{
    core::open_database();
    core::open_user_database();
    WritingWhileWaiting writer(core::global_db_path());
    // Installed after both databases are open, so the writer gets its turns from the compaction.
    platform::setWaiter(&writer);
    core::compact_databases();
    platform::setWaiter(&waiter);
    ASSERT_TRUE(core::global_db_open());
    // Without at least one successful write the comparison below would match two empty lists and
    // prove nothing.
    ASSERT_FALSE(writer.written.isEmpty());
    QStringList kept;
    for (auto r = core::global_db().query("select tw_name from tw_recipients order by tw_name"); !r.eof(); r.moveNext())
        kept << r.text("tw_name");
    // The query orders by name, so the list is sorted as text too: writer10 comes before writer2.
    writer.written.sort();
    EXPECT_EQ(kept, writer.written);
    EXPECT_TRUE(prompts.shown().empty());
}

// Every turn of events that compaction makes while the global database is closed says so to the
// heartbeat, which then does no work.
class LookingAtEachTurn : public platform::Waiter {
public:
    void sleepMs(qint64) override { processEvents(); }
    bool waitUntil(const std::function<bool()>& done, qint64) override
    {
        processEvents();
        return done();
    }
    void processEvents() override
    {
        if (!core::global_db_open()) {
            ++closedTurns;
            // Counts the turns in which the database is closed but the compacting flag is not set,
            // which is when a heartbeat would try to work.
            unguarded += core::state().compacting ? 0 : 1;
        }
    }
    int closedTurns = 0;
    int unguarded = 0;
};

TEST_F(DbAccess, NoHeartbeatWorkWhileCompactionHasTheGlobalDatabaseClosed)
{
    core::open_database();
    core::open_user_database();
    LookingAtEachTurn turns;
    platform::setWaiter(&turns);
    core::compact_databases();
    platform::setWaiter(&waiter);
    // Makes sure such a turn happened at all; otherwise zero unguarded turns would say nothing.
    EXPECT_GT(turns.closedTurns, 0);
    EXPECT_EQ(turns.unguarded, 0);
    // The flag must be cleared afterwards, or the heartbeat would stay idle.
    EXPECT_FALSE(core::state().compacting);
    EXPECT_TRUE(core::global_db_open());
}

// A button that changes the queue, pressed while other work holds a transaction open on the
// global database (an import that lets events run), is told to wait instead of writing.
TEST_F(DbAccess, AUserWriteWaitsForWorkThatHoldsATransaction)
{
    core::open_database();
    EXPECT_TRUE(core::user_write_possible());
    EXPECT_TRUE(prompts.shown().empty());
    core::global_db().begin();
    EXPECT_FALSE(core::user_write_possible());
    ASSERT_EQ(prompts.shown().size(), 1u);
    core::global_db().rollback();
    EXPECT_TRUE(core::user_write_possible());
    // Still one message: a check that succeeds shows nothing.
    EXPECT_EQ(prompts.shown().size(), 1u);
}

// A draw of the counter asked for while other work holds a transaction open (a send pressed during
// an import that lets events run) is refused with the same message, and the program goes on.
TEST_F(DbAccess, ADrawInsideOtherWorksTransactionIsRefusedNotFatal)
{
    core::open_database();
    const long first = core::get_unique();
    core::global_db().begin();
    // WriteRefused and not ProgramExit: the caller can give up this one action and carry on.
    EXPECT_THROW(core::get_unique(), core::WriteRefused);
    ASSERT_EQ(prompts.shown().size(), 1u);
    // The refusal must not end or roll back the transaction, which belongs to the other work.
    EXPECT_TRUE(core::global_db().inTransaction());
    core::global_db().rollback();
    // The refused draw used up no number, so the next follows directly on the first.
    EXPECT_EQ(core::get_unique(), first + 1);
}

TEST_F(DbAccess, CompactionSkipsAFileAnotherProcessHolds)
{
    core::open_database();
    core::open_user_database();
    const QString path = core::global_db_path();
    // Two pipes keep the processes in step: ready tells the parent that the child has the file
    // open, release keeps the child waiting until compaction has been tried.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        // The connection stays open while the child blocks on the release pipe, and that is what
        // holds the file.
        auto db = platform::db::Database::open(path);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c;
    // Compacting before this byte arrives could find the file free, and the test would then depend
    // on timing.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    core::compact_databases();  // silent
    // No copy was written, which shows that the global file was skipped and not compacted.
    EXPECT_FALSE(QFile::exists(core::state().global_db_folder + "twptmp.mdb"));
    (void)!::write(release[1], &c, 1);
    int st;
    ::waitpid(pid, &st, 0);
    // The next draw reopens the global database.
    EXPECT_GT(core::get_unique(), 1);
    EXPECT_TRUE(prompts.shown().empty());
}

}  // namespace
