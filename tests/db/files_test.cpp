// Whole files: opening, passwords, creation and compaction, and two processes at once.
#include "db_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <grp.h>
#include <sys/stat.h>

using namespace platform::db;
using twtest::conditionOf;

namespace {

class Files : public twtest::DbTest {
protected:
    QStringList folder() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }
    void writeFile(const QString& p, const QByteArray& bytes)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Compacts twp.mdb over itself (a copy left as twptmp.mdb) in a process of its own, killed
    // before its step'th step that the disk sees if it has that many; `killed` says whether it was.
    // One that ran to its end says so.
    void compactDyingAt(int step, bool& killed)
    {
        QProcess compaction;
        compaction.start(QStringLiteral(TW_DB_PEER),
                         {"compact-dying-at", QString::number(step), path(), path("twptmp.mdb")});
        ASSERT_TRUE(compaction.waitForFinished(60000));
        killed = compaction.exitStatus() == QProcess::CrashExit;
        if (!killed) {
            ASSERT_EQ(compaction.readAllStandardOutput().trimmed(), "done");
        }
    }
};

// The peer program (a second process), started and waited for through its output lines.
class Peer {
public:
    explicit Peer(const QStringList& args)
    {
        m_p.start(QStringLiteral(TW_DB_PEER), args);
        m_ok = m_p.waitForStarted(10000);
    }
    ~Peer()
    {
        m_p.closeWriteChannel();
        if (!m_p.waitForFinished(10000))
            m_p.kill();
    }
    QString readLine()
    {
        while (m_ok && !m_p.canReadLine())
            if (!m_p.waitForReadyRead(30000))
                return QStringLiteral("(no answer)");
        return QString::fromLocal8Bit(m_p.readLine()).trimmed();
    }
    void say(const QByteArray& line) { m_p.write(line + '\n'); }
    void finish()
    {
        m_p.closeWriteChannel();
        m_p.waitForFinished(30000);
    }

private:
    QProcess m_p;
    bool m_ok = false;
};

TEST_F(Files, MissingForeignAndDamagedFilesAreNotDatabases)
{
    EXPECT_EQ(conditionOf([&] { Database::open(path("none.mdb")); }), Condition::NotADatabase);
    writeFile(path("text.mdb"), "this is not a database file, only some text\n");
    writeFile(path("empty.mdb"), "");
    QByteArray damaged("SQLite format 3", 16);
    damaged += QByteArray(4096, '\x7f');
    writeFile(path("damaged.mdb"), damaged);
    for (const char* name : {"text.mdb", "empty.mdb", "damaged.mdb"}) {
        SCOPED_TRACE(name);
        try {
            Database::open(path(QString::fromUtf8(name)));
            FAIL();
        } catch (const DbError& e) {
            EXPECT_EQ(e.condition(), Condition::NotADatabase);
            EXPECT_EQ(e.number(), 3343);
        }
    }
    EXPECT_EQ(QFile(path("empty.mdb")).size(), 0);  // left as it was
}

// SQLite refuses a link in the place of the database's log or index and says only "unable to open
// database file": the error names the file and why.
TEST_F(Files, ALinkInPlaceOfAFileBesideTheDatabaseIsNamed)
{
    for (const char* suffix : {"-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        const QString db = path(QStringLiteral("linked%1.mdb").arg(QLatin1String(suffix)));
        Database::create(db, {twtest::sampleTable()});
        const QString place = db + QLatin1String(suffix), target = path("elsewhere");
        ASSERT_TRUE(QFile::link(target, place));
        try {
            Database::open(db);
            FAIL() << "opened";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.description().contains(place)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains("is a symbolic link (to " + target + ")"))
                << e.description().toStdString();
            // Named at once: a link is no passing condition that the handlers would retry.
            EXPECT_EQ(e.condition(), Condition::Other);
        }
        EXPECT_FALSE(QFile::exists(target));
    }
}

TEST_F(Files, PasswordIsCheckedAndNeverStoredInTheClear)
{
    auto db = fresh();
    EXPECT_FALSE(db->hasPassword());
    db->setPassword("s3cret-Pass");
    EXPECT_TRUE(db->hasPassword());
    EXPECT_EQ(db->tableNames(), QStringList{"tw_sample"});
    db.reset();

    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("s3cret-Pass"));
    f.close();

    EXPECT_TRUE(Database::open(path(), "s3cret-Pass"));
    for (const char* wrong : {"", "s3cret-pass", "s3cret-Pass "}) {
        try {
            Database::open(path(), QString::fromUtf8(wrong));
            FAIL() << wrong;
        } catch (const DbError& e) {
            EXPECT_EQ(e.condition(), Condition::WrongPassword);
            EXPECT_EQ(e.number(), 3031);
            EXPECT_EQ(e.description(), "Not a valid password.");
        }
    }
    db = Database::open(path(), "s3cret-Pass");
    db->setPassword({});
    db.reset();
    EXPECT_TRUE(Database::open(path(), "anything at all"));
}

TEST_F(Files, CreationIsAllOrNothing)
{
    const TableDef t = twtest::sampleTable();
    EXPECT_THROW(Database::create(path(), {t},
                                  [](Database& db) {
                                      db.execute("INSERT INTO tw_sample (tw_name) VALUES ('ok')");
                                      db.execute("INSERT INTO tw_sample (tw_name) VALUES ('much too long')");
                                  }),
                 DbError);
    EXPECT_TRUE(folder().isEmpty()) << folder().join(' ').toStdString();

    EXPECT_THROW(Database::create(path(), {t}, [](Database&) { throw std::runtime_error("fill failed"); }),
                 std::runtime_error);
    EXPECT_TRUE(folder().isEmpty());

    Database::create(path(), {t}, [](Database& db) {
        Transaction tx(db);
        db.execute("INSERT INTO tw_sample (tw_name) VALUES ('first')");
        tx.commit();
    });
    EXPECT_EQ(folder(), QStringList{"twp.mdb"});
    // Never over an existing file.
    EXPECT_EQ(conditionOf([&] { Database::create(path(), {t}); }), Condition::Other);
    auto db = Database::open(path());
    EXPECT_EQ(db->scalar("SELECT tw_name FROM tw_sample").toString(), "first");
    EXPECT_EQ(db->scalar("PRAGMA journal_mode").toString(), "wal");
}

TEST_F(Files, CompactionCopiesTheDataAndWaitsForTheFileToBeFree)
{
    auto db = fresh();
    for (int i = 0; i < 50; ++i)
        db->execute("INSERT INTO tw_sample (tw_name, tw_note) VALUES (?, ?)",
                    {QString::number(i), QString(2000, u'x')});
    db->execute("DELETE FROM tw_sample WHERE tw_id > 5");
    db->setPassword("pw");
    // An open Database holds the file: compaction refuses, even within this process.
    EXPECT_EQ(conditionOf([&] { Database::compact(path(), path("twptmp.mdb"), "pw"); }), Condition::Locked);
    db.reset();

    EXPECT_EQ(conditionOf([&] { Database::compact(path(), path("twptmp.mdb"), "wrong"); }), Condition::WrongPassword);
    EXPECT_EQ(folder(), QStringList{"twp.mdb"});

    Database::compact(path(), path("twptmp.mdb"), "pw");
    EXPECT_LT(QFile(path("twptmp.mdb")).size(), QFile(path()).size());
    auto copy = Database::open(path("twptmp.mdb"), "pw");
    EXPECT_EQ(copy->scalar("SELECT count(*) FROM tw_sample").toInt(), 5);
    EXPECT_EQ(copy->fields("tw_sample").size(), twtest::sampleTable().fields.size());
    copy->execute("INSERT INTO tw_sample (tw_name) VALUES ('new')");
    EXPECT_EQ(copy->lastInsertId(), 51);  // the auto number goes on from where it was
    copy.reset();

    // Compacting a file onto itself replaces it.
    Database::compact(path("twptmp.mdb"), path("twptmp.mdb"), "pw");
    EXPECT_EQ(Database::open(path("twptmp.mdb"), "pw")->scalar("SELECT count(*) FROM tw_sample").toInt(), 6);
}

TEST_F(Files, CompactionRefusesWhileAnotherProcessHoldsTheFile)
{
    fresh().reset();
    {
        Peer holder({"hold", path()});
        ASSERT_EQ(holder.readLine(), "ready");
        EXPECT_EQ(conditionOf([&] { Database::compact(path(), path("twptmp.mdb")); }), Condition::Locked);
        EXPECT_FALSE(QFile::exists(path("twptmp.mdb")));
        holder.finish();
    }
    Database::compact(path(), path("twptmp.mdb"));
    EXPECT_TRUE(QFile::exists(path("twptmp.mdb")));
}

// A compaction killed half-way leaves its copy, as large as the database: it has the database's
// own mode from its first moment (whatever the umask), and it goes at the next clean-up, but not
// while the compaction that makes it still runs.
TEST_F(Files, ACompactionKilledHalfWayLeavesAFileOfTheDatabasesModeThatTheNextCleanUpRemoves)
{
    {
        auto d = fresh();
        Transaction t(*d);
        for (int i = 0; i < 200000; ++i)
            d->execute("INSERT INTO tw_sample (tw_note, tw_big) VALUES (?, ?)",
                       {QStringLiteral("a row long enough to make the file grow %1").arg(i), i});
        t.commit();
    }
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const mode_t umaskBefore = ::umask(0);
    QProcess compaction;
    compaction.start(QStringLiteral(TW_DB_PEER), {"compact", path(), path("twptmp.mdb")});
    ::umask(umaskBefore);
    ASSERT_TRUE(compaction.waitForStarted(10000));
    QString building;
    while (building.isEmpty() && !compaction.waitForFinished(1)) {
        const QStringList found = QDir(m_dir.path()).entryList({".twp.mdb.compact-*.tmp"}, QDir::Files | QDir::Hidden);
        if (!found.isEmpty() && QFileInfo(path(found.front())).size() > 0)
            building = path(found.front());
    }
    ASSERT_FALSE(building.isEmpty()) << "the compaction ended before its file was seen: "
                                     << compaction.readAll().toStdString();
    EXPECT_EQ(QFileInfo(building).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    Database::removeLeftovers(m_dir.path());
    EXPECT_TRUE(QFile::exists(building)) << "removed while its compaction ran";
    compaction.kill();
    compaction.waitForFinished(10000);
    ASSERT_TRUE(QFile::exists(building)) << "the compaction ended before it was killed";

    Database::removeLeftovers(m_dir.path());
    // The database's own log and index, left by the killed process, stay with it.
    EXPECT_EQ(folder().filter("compact"), QStringList{});
    EXPECT_TRUE(folder().contains("twp.mdb"));
    EXPECT_EQ(Database::open(path())->scalar("SELECT count(*) FROM tw_sample").toInt(), 200000);
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A compaction killed just before each step of its own that the disk sees (each flush and each
// rename), and then one let run to its end. Each time the database is whole with every row, either
// the old file or the compacted one; twptmp.mdb, when there, is the compacted file byte for byte;
// and the next clean-up leaves nothing else behind. The file is larger than SQLite's page cache,
// so pages are written more than once while it is built.
TEST_F(Files, ACompactionKilledAtAnyStepLeavesTheDatabaseWholeOldOrNew)
{
    const QString original = path("original.mdb");
    {
        auto d = fresh("original.mdb");
        Transaction t(*d);
        for (int i = 0; i < 40000; ++i)
            d->execute("INSERT INTO tw_sample (tw_name, tw_note, tw_big) VALUES (?, ?, ?)",
                       {QString::number(i % 997),
                        QStringLiteral("a note long enough to fill pages %1").arg(i).repeated(4), i});
        d->execute("DELETE FROM tw_sample WHERE tw_big % 3 = 0");
        t.commit();
    }
    const int rows = Database::open(original)->scalar("SELECT count(*) FROM tw_sample").toInt();
    const QByteArray before = contentOf(original);
    bool sawOld = false, sawNew = false;
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        for (const QString& name : folder())
            if (name != "original.mdb")
                QFile::remove(path(name));
        ASSERT_TRUE(QFile::copy(original, path()));
        bool killed = false;
        ASSERT_NO_FATAL_FAILURE(compactDyingAt(step, killed));

        Database::removeLeftovers(m_dir.path());
        EXPECT_EQ(folder().filter("compact"), QStringList{});
        const QByteArray live = contentOf(path());
        const bool old = live == before;
        (old ? sawOld : sawNew) = true;
        if (QFile::exists(path("twptmp.mdb"))) {
            EXPECT_TRUE(contentOf(path("twptmp.mdb")) == live) << "the copy differs from the compacted file";
        }
        // The copy is only put in place after the compacted file, and always by a finished compaction.
        EXPECT_FALSE(old && QFile::exists(path("twptmp.mdb")));
        EXPECT_EQ(QFile::exists(path("twptmp.mdb")), !killed);
        auto db = Database::open(path());
        EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok");
        EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample").toInt(), rows);
        if (!killed)
            break;
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

// The copy left beside the database is written in whole blocks of its own, past the file cache.
// Whatever the file's page size (pages smaller than such a block, a file that ends inside one,
// pages larger), and with pages written more than once while the file is built, the copy is the
// compacted file byte for byte.
TEST_F(Files, TheCopyIsTheCompactedFileWhateverItsPageSize)
{
    for (const int pageSize : {512, 1024, 4096, 65536}) {
        SCOPED_TRACE(pageSize);
        for (const QString& name : folder())
            QFile::remove(path(name));
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &raw), SQLITE_OK);
        const QByteArray fill = QStringLiteral("PRAGMA page_size=%1; PRAGMA journal_mode=WAL; "
                                               "CREATE TABLE t (n INTEGER, note TEXT); "
                                               "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                                               "WHERE n < 30000) INSERT INTO t SELECT n, printf('%.*c', 50 + n % 150, "
                                               "'x') FROM c; "
                                               "CREATE INDEX t_note ON t (note); DELETE FROM t WHERE n % 3 = 0;")
                                    .arg(pageSize)
                                    .toUtf8();
        ASSERT_EQ(sqlite3_exec(raw, fill.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        sqlite3_close(raw);

        Database::compact(path(), path("twptmp.mdb"), {}, Database::Replace::Source);
        const QByteArray compacted = contentOf(path());
        EXPECT_EQ(compacted.size() % pageSize, 0);
        EXPECT_TRUE(contentOf(path("twptmp.mdb")) == compacted) << "the copy differs from the compacted file";
        auto copy = Database::open(path("twptmp.mdb"));
        EXPECT_EQ(copy->scalar("PRAGMA page_size").toInt(), pageSize);
        EXPECT_EQ(copy->scalar("PRAGMA integrity_check").toString(), "ok");
        EXPECT_EQ(copy->scalar("SELECT count(*) FROM t").toInt(), 20000);
    }
}

// A database whose last connection left its WAL unwritten into the file (the close before a
// compaction does): the rows there, a third of them deleted so that the compacted file is laid out
// apart from the old one.
int fillLeavingWal(Database& d)
{
    Transaction t(d);
    for (int i = 0; i < 3000; ++i)
        d.execute("INSERT INTO tw_sample (tw_name, tw_note, tw_big) VALUES (?, ?, ?)",
                  {QString::number(i), QStringLiteral("a note in the WAL %1").arg(i).repeated(3), i});
    d.execute("DELETE FROM tw_sample WHERE tw_big % 3 = 1");
    t.commit();
    d.leaveWalOnClose();
    return d.scalar("SELECT count(*) FROM tw_sample").toInt();
}

bool walHasFrames(const QString& database) { return QFileInfo(database + "-wal").size() > 0; }

// The compaction writes a WAL left beside the file into it, and the WAL goes; the same compaction
// killed before any step of its own that the disk sees leaves the database whole, old or new,
// with every row of the WAL. A WAL kept open by a connection that does not mark the file in use
// (another program's own SQLite) stays beside the file: the compaction leaves the database as it
// is then, rather than put a file in its place over which the WAL's pages would be read.
TEST_F(Files, AWalLeftBesideTheFileIsKeptThroughACompactionKilledAtAnyStep)
{
    int rows = 0;
    {
        auto d = fresh("original.mdb");
        rows = fillLeavingWal(*d);
    }
    ASSERT_TRUE(walHasFrames(path("original.mdb")));
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        for (const QString& name : folder())
            if (!name.startsWith("original.mdb"))
                QFile::remove(path(name));
        ASSERT_TRUE(QFile::copy(path("original.mdb"), path()));
        ASSERT_TRUE(QFile::copy(path("original.mdb-wal"), path("twp.mdb-wal")));
        bool killed = false;
        ASSERT_NO_FATAL_FAILURE(compactDyingAt(step, killed));
        if (!killed) {
            EXPECT_FALSE(QFile::exists(path("twp.mdb-wal")));
        }
        Database::removeLeftovers(m_dir.path());
        auto db = Database::open(path());
        EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok");
        EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample").toInt(), rows);
        if (!killed)
            break;
    }

    for (const QString& name : folder())
        if (!name.startsWith("original.mdb"))
            QFile::remove(path(name));
    ASSERT_TRUE(QFile::copy(path("original.mdb"), path()));
    ASSERT_TRUE(QFile::copy(path("original.mdb-wal"), path("twp.mdb-wal")));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // It reads a snapshot from before the last rows: what the WAL holds after it cannot be written
    // into the file while it reads.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM tw_sample", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        auto d = Database::open(path());
        rows = fillLeavingWal(*d);
    }
    EXPECT_EQ(conditionOf([&] { Database::compact(path(), path("twptmp.mdb"), {}, Database::Replace::Source); }),
              Condition::Locked);
    EXPECT_FALSE(QFile::exists(path("twptmp.mdb")));
    // Read while that connection still holds the WAL, and after it let go.
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held);
        if (!held)
            sqlite3_close(other);
        auto db = Database::open(path());
        EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok");
        EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample").toInt(), rows);
    }
    Database::removeLeftovers(m_dir.path());
    EXPECT_EQ(folder().filter("compact"), QStringList{});
}

TEST_F(Files, TwoProcessesDrawFromOneCounterWithoutLosingADraw)
{
    Database::create(path(),
                     {{QStringLiteral("tw_counters"),
                       {{QStringLiteral("tw_id"), FieldType::AutoLong}, {QStringLiteral("tw_unique"), FieldType::Long}},
                       {}},
                      {QStringLiteral("tw_drawn"), {{QStringLiteral("tw_number"), FieldType::Long}}, {}}},
                     [](Database& db) { db.execute("INSERT INTO tw_counters (tw_unique) VALUES (0)"); });
    constexpr int kEach = 60;
    Peer a({"write", path(), QString::number(kEach)});
    Peer b({"write", path(), QString::number(kEach)});
    ASSERT_EQ(a.readLine(), "ready");
    ASSERT_EQ(b.readLine(), "ready");
    a.say("go");
    b.say("go");
    EXPECT_EQ(a.readLine(), "done");
    EXPECT_EQ(b.readLine(), "done");

    auto db = Database::open(path());
    EXPECT_EQ(db->scalar("SELECT tw_unique FROM tw_counters").toInt(), 2 * kEach);
    EXPECT_EQ(db->scalar("SELECT count(DISTINCT tw_number) FROM tw_drawn").toInt(), 2 * kEach);
    EXPECT_EQ(db->scalar("SELECT Max(tw_number) FROM tw_drawn").toInt(), 2 * kEach);
}

// A creation killed while its file fills, and a copy of the database (the upgrade's backup) killed
// before each of its own steps that the disk sees or that sets a mode: under any umask, every file
// they leave has the mode of a new file of the folder (the owner's alone; the group's in a folder a
// group shares) from its first moment, no half copy ever lies under the copy's name, and the next
// clean-up leaves the folder as it was before the step (with a whole copy, when it came so far).
struct KilledCase {
    const char* name;
    mode_t umask;
    bool shared;
};

class KilledSteps : public Files, public ::testing::WithParamInterface<KilledCase> {
protected:
    // Runs the peer with the case's umask; whether it was killed.
    bool peerKilled(const QStringList& args)
    {
        QProcess peer;
        const mode_t before = ::umask(GetParam().umask);
        peer.start(QStringLiteral(TW_DB_PEER), args);
        ::umask(before);
        EXPECT_TRUE(peer.waitForFinished(60000));
        return peer.exitStatus() == QProcess::CrashExit;
    }
    void expectModes(mode_t mode)
    {
        for (const QString& name : folder()) {
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(path(name)).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode) << name.toStdString() << ": " << std::oct << (st.st_mode & 07777);
        }
    }
    QStringList left() const
    {
        QStringList out;
        for (const QString& name : folder())
            if (!name.startsWith("source.mdb"))
                out << name;
        return out;
    }
};

TEST_P(KilledSteps, LeaveOnlyFilesOfTheFoldersModeWhichTheNextCleanUpTakesAway)
{
    const QByteArray dir = QFile::encodeName(m_dir.path());
    if (GetParam().shared) {
        // As an administrator prepares it: the group's, set-group-id (the tests' own group when the
        // user is not in tidewell).
        if (const struct group* g = ::getgrnam("tidewell"))
            (void)::chown(dir.constData(), uid_t(-1), g->gr_gid);
        ASSERT_EQ(::chmod(dir.constData(), 02770), 0);
    } else {
        ASSERT_EQ(::chmod(dir.constData(), 0700), 0);
    }
    const mode_t mode = GetParam().shared ? 0660 : 0600;
    {
        auto d = fresh("source.mdb");
        Transaction t(*d);
        for (int i = 0; i < 2000; ++i)
            d->execute("INSERT INTO tw_sample (tw_note, tw_big) VALUES (?, ?)",
                       {QStringLiteral("the carrier's password %1").arg(i), i});
        t.commit();
    }

    {
        SCOPED_TRACE("creation");
        EXPECT_TRUE(peerKilled({"create-killed-filling", path("new.mdb")}));
        EXPECT_FALSE(left().isEmpty()) << "nothing was left to look at";
        expectModes(mode);
        Database::removeLeftovers(m_dir.path());
        EXPECT_EQ(left(), QStringList{});
    }
    for (int step = 1;; ++step) {
        SCOPED_TRACE(QStringLiteral("copy killed at step %1").arg(step).toStdString());
        QFile::remove(path("copy.bak"));
        const bool killed = peerKilled(
            {"backup-dying-at", QString::number(step), path("source.mdb"), path("copy.bak")});
        expectModes(mode);
        if (QFile::exists(path("copy.bak"))) {
            EXPECT_EQ(Database::open(path("copy.bak"), {}, Database::Journal::AsFound)
                          ->scalar("SELECT count(*) FROM tw_sample")
                          .toInt(),
                      2000);
            ASSERT_NO_FATAL_FAILURE(expectModes(mode));
        }
        Database::removeLeftovers(m_dir.path());
        const QStringList rest = left();
        EXPECT_TRUE(rest.isEmpty() || rest == QStringList{"copy.bak"}) << rest.join(", ").toStdString();
        if (!killed) {
            EXPECT_EQ(rest, QStringList{"copy.bak"});
            break;
        }
        ASSERT_LT(step, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledSteps,
                         ::testing::Values(KilledCase{"PrivateFolderUmask022", 022, false},
                                           KilledCase{"PrivateFolderUmask077", 077, false},
                                           KilledCase{"SharedFolderUmask022", 022, true},
                                           KilledCase{"SharedFolderUmask077", 077, true}),
                         [](const ::testing::TestParamInfo<KilledCase>& i) { return std::string(i.param.name); });

}  // namespace
