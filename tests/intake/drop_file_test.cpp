// Message drop files: the file format, and the intake over two folders across heartbeats.
#include "intake_fixture.h"

#include "twp/intake/drop_file.h"
#include "twp/intake/drop_file_intake.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace intake_test {
namespace {

using intake::DropFileFault;
using intake::DropFileIntake;
using core::IntakeMessage;
using intake::parse_drop_file;

// Each row is compared as a whole message: the first line gives the recipient, the second the
// sender, and the remaining lines the text. Every kept line of text ends in "\r\n", whichever line
// end the file used and even if its last line had none.
TEST(DropFileFormat, ReadsRecipientSenderAndMessage)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        // Nothing here means the bytes lack a third line. An empty third line that has its own
        // line end still counts, and gives the message "\r\n".
        std::optional<IntakeMessage> expected;
    };
    // The order of steps shows here: the 3 leading blanks go before the cut, since cutting first
    // would leave only 5997 of the letters. The result is 6000 letters with no line end, so the
    // cut also comes after "\r\n" is added.
    const QByteArray longLine = QByteArray(3, ' ') + QByteArray(6500, 'm') + "  ";
    // In the quotes row, O"Neil'S- gives 9 characters, so 31 of the 40 letters fit in a recipient
    // of 40. The sender " b " keeps its blanks. Blanks after "there" stay too, because the added
    // line end follows them. Bytes that are valid UTF-8 are read as such: c3 a9 is one letter,
    // while a lone e9, which is not valid UTF-8, is read by the single-byte code page and gives
    // the same letter.
    const std::vector<Case> cases{
        {"three lines", "alice\r\nbob\r\nhello", IntakeMessage{"alice", "bob", "hello\r\n"}},
        {"carriage returns alone", "alice\rbob\rhello\rworld\r", IntakeMessage{"alice", "bob", "hello\r\nworld\r\n"}},
        {"empty third line", "alice\r\nbob\r\n\r\n", IntakeMessage{"alice", "bob", "\r\n"}},
        {"blanks only at the ends of the whole text", "alice\r\nbob\r\n  hi  \r\n  there  ",
         IntakeMessage{"alice", "bob", "hi  \r\n  there  \r\n"}},
        {"recipient lowered, cut, quotes made commas", "O\"Neil'S-" + QByteArray(40, 'X') + "\r\n b \r\nm",
         IntakeMessage{QString("o,neil,s-") + QString(31, 'x'), " b ", "m\r\n"}},
        {"sender cut to 80", "a\r\n" + QByteArray(100, 's') + "\r\nm", IntakeMessage{"a", QString(80, 's'), "m\r\n"}},
        {"message cut to 6000 and trimmed", "a\r\nb\r\n" + longLine, IntakeMessage{"a", "b", QString(6000, 'm')}},
        {"single-byte code page", "caf\xe9\r\nb\r\n\x80 5",
         IntakeMessage{QString("caf\u00e9"), "b", QString("\u20ac 5\r\n")}},
        {"empty file", "", std::nullopt},
        {"one line", "alice", std::nullopt},
        {"two lines", "alice\r\nbob", std::nullopt},
        {"two lines and a line end", "alice\r\nbob\r\n", std::nullopt},
        {"line feeds alone, as Linux programs write", "alice\nbob\nhello\n",
         IntakeMessage{"alice", "bob", "hello\r\n"}},
        {"UTF-8 text", "jos\xc3\xa9\nb\n\xe2\x82\xac 5",
         IntakeMessage{QString("jos\u00e9"), "b", QString("\u20ac 5\r\n")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_drop_file(c.bytes), c.expected) << c.what;
}

// The fault is an optional second argument, which the format test above leaves out. These rows fix
// which fault wins when a file has two.
TEST(DropFileFormat, TellsWhyBytesMakeNoMessage)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        DropFileFault fault;
    };
    using namespace std::string_view_literals;
    // The length comes from the view, whose literal counts zeros inside it. Building a QByteArray
    // from a plain C string would stop at the first zero, and the zero cases would test nothing.
    auto bytes = [](std::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); };
    // "alice\0" has a single line and a zero, and is reported for the zero, so that check wins
    // over Incomplete. The row with 7000 line feeds puts its zero beyond the 6000 characters a
    // message can keep: the whole file is searched, not just the part that is used.
    const std::vector<Case> cases{
        {"complete", "alice\r\nbob\r\nhello", DropFileFault::None},
        {"two lines", "alice\r\nbob\r\n", DropFileFault::Incomplete},
        {"zero character in the message", bytes("alice\r\nbob\r\nhel\0lo"sv), DropFileFault::ZeroCharacter},
        {"zero character in the recipient", bytes("ali\0ce\r\nbob\r\nhello"sv), DropFileFault::ZeroCharacter},
        {"zero character in the sender", bytes("alice\r\nb\0b\r\nhello"sv), DropFileFault::ZeroCharacter},
        {"zero character past the lines read", bytes("alice\r\nbob\r\nhello\r\n"sv) + QByteArray(7000, '\n') + '\0',
         DropFileFault::ZeroCharacter},
        {"zero character in a short file", bytes("alice\0"sv), DropFileFault::ZeroCharacter},
        {"zero character in a single-byte file", bytes("caf\xe9\r\nb\r\n\0"sv), DropFileFault::ZeroCharacter},
    };
    for (const Case& c : cases) {
        // Starts from -1 instead of None, so a parser that forgets to write the fault on success
        // is noticed.
        DropFileFault fault = DropFileFault(-1);
        const std::optional<IntakeMessage> m = parse_drop_file(c.bytes, &fault);
        EXPECT_EQ(fault, c.fault) << c.what;
        // A message comes back exactly when the fault is None; callers may test either one.
        EXPECT_EQ(m.has_value(), c.fault == DropFileFault::None) << c.what;
    }
}

class DropFileIntakeTest : public IntakeFixture {
protected:
    // Builds the two watched folders and an intake over them, with alice as the one known
    // recipient. The base must be set up first, since the intake is made from its database. The
    // folder list's order matters: the program folder is looked through before the global one.
    void SetUp() override
    {
        IntakeFixture::SetUp();
        ASSERT_TRUE(QDir(dir.path()).mkpath("app"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("global"));
        addRecipient("alice", "5551234", "PageCo");
        intake = std::make_unique<DropFileIntake>(*db, drawer(), QStringList{appFolder(), globalFolder()});
    }
    // Ends in a slash, so tests can append a file name directly; the intake gets the folders in
    // this form too.
    QString appFolder() const { return dir.path() + "/app/"; }
    QString globalFolder() const { return dir.path() + "/global/"; }

    // The default mode replaces the content, while Append adds to it. The file is closed on
    // return, so the bytes are on disk before the next tick looks. A failed ASSERT leaves only
    // this helper, not the calling test.
    static void write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(mode));
        f.write(bytes);
    }
    // The marker for a file that cannot be opened keeps it apart from an empty file, which gives
    // empty bytes.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // By the bytes of the name, which need not be valid UTF-8.
    static void writeNamed(const QByteArray& path, const QByteArray& bytes)
    {
        // Goes through the system call because a QString path could not carry every byte sequence
        // to the file system unchanged.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << path.toStdString();
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    static QByteArray readNamed(const QByteArray& path)
    {
        QByteArray out;
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            return "<missing>";
        char buf[4096];
        // Reads until the end of the file (0) or an error (-1); a single read may return less than
        // the whole.
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            out.append(buf, n);
        ::close(fd);
        return out;
    }
    static bool existsNamed(const QByteArray& path) { return ::access(path.constData(), F_OK) == 0; }
    // The names in a folder, as bytes.
    static QList<QByteArray> namesIn(const QString& folder)
    {
        QList<QByteArray> names;
        if (DIR* d = ::opendir(QFile::encodeName(folder).constData())) {
            while (const dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names << QByteArray(e->d_name);
            ::closedir(d);
        }
        // readdir gives names in no fixed order, so they are sorted by byte for comparison with a
        // sorted list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // One heartbeat: the clock moves 5 seconds, then the intake looks once. A new file needs two
    // of these, one to be seen and one to be found unchanged, which is why most tests call it
    // twice before checking.
    DropFileIntake::Result tick()
    {
        clock.advanceMs(5000);
        return intake->check_for_files();
    }

    // Held by pointer so that a test can put a new intake on the same database, either with
    // another number source or to stand for a later run.
    std::unique_ptr<DropFileIntake> intake;
};

// Follows one good file through both looks and checks every field of the row it becomes.
TEST_F(DropFileIntakeTest, CompleteFileIsQueuedAtTheNextHeartbeatAndDeleted)
{
    const QString path = globalFolder() + "page.asc";
    // The recipient is in capitals, while the directory holds "alice": the match relies on the
    // parser lowering the name.
    write(path, "ALICE\r\nnagios\r\nserver down");
    DropFileIntake::Result r = tick();
    EXPECT_EQ(r.waiting, QStringList{path});
    EXPECT_TRUE(rows().empty());

    r = tick();
    EXPECT_EQ(r.queued, QStringList{path});
    EXPECT_FALSE(QFile::exists(path));
    const std::vector<Row> all = rows();
    ASSERT_EQ(all.size(), 1u);
    const Row& row = all[0];
    EXPECT_EQ(row.recipient, "alice");
    EXPECT_EQ(row.from, "nagios");
    EXPECT_EQ(row.message, "server down\r\n");
    // Not in the file: the carrier comes from alice's directory entry.
    EXPECT_EQ(row.carrier, "PageCo");
    EXPECT_EQ(row.pin, "");
    EXPECT_FALSE(row.scheduled || row.sent || row.error);
    // The time of the second tick, 10 seconds in, when the file was queued, not of the first, when
    // it was only seen.
    EXPECT_EQ(row.requested, at(4, 9, 0, 10));
    EXPECT_EQ(row.stop, row.requested);
    // 15 seconds before the request: 9:00:10 gives 8:59:55.
    EXPECT_EQ(row.last_try, row.requested.addSecs(-15));
    EXPECT_EQ(row.transaction, 2);  // the new database's counter stood at 1
    EXPECT_TRUE(row.priority_null);
    EXPECT_TRUE(tick().queued.isEmpty());
}

TEST_F(DropFileIntakeTest, IncompleteFileAndUnknownRecipientBecomeBad)
{
    write(appFolder() + "short.asc", "alice\r\nnagios\r\n");
    write(appFolder() + "stranger.asc", "mallory\r\nnagios\r\nhello");
    // Occupies the name the failed file is about to get. The older content must give way, as the
    // check on this file below shows; otherwise the rename would fail and the file would stay.
    write(appFolder() + "stranger.asc.bad", "an older failure");
    tick();
    const DropFileIntake::Result r = tick();
    EXPECT_EQ(r.bad.size(), 2);
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(QFile::exists(appFolder() + "short.asc"));
    EXPECT_EQ(read(appFolder() + "short.asc.bad"), "alice\r\nnagios\r\n");
    EXPECT_EQ(read(appFolder() + "stranger.asc.bad"), "mallory\r\nnagios\r\nhello");
    EXPECT_TRUE(tick().bad.isEmpty());  // ".bad" files are not read again
}

// Every drop file is queued or made ".bad", whatever bytes its name holds, and the result says why
// each bad one was.
TEST_F(DropFileIntakeTest, EveryFileIsQueuedOrMadeBadWhateverItsNameAndTheReasonIsSaid)
{
    struct Case {
        const char* what;
        QByteArray name;  // in the program folder
        QByteArray content;
        // Exactly one of this and the reason is set in each row; the loop below chooses its checks
        // by whether this is null.
        const char* queued;  // the message queued, or nothing when the file is to be made ".bad"
        const char* why;  // what the line about a bad file says
    };
    using namespace std::string_view_literals;
    auto bytes = [](std::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); };
    // The single-byte "fred" name is split into two literals because a hex escape takes all hex
    // digits that follow: written in one piece, the "d" would become part of the escape. Three
    // rows are to be queued and four made bad.
    const std::vector<Case> cases{
        {"UTF-8 name", "caf\xc3\xa9.asc", "alice\r\ns\r\nfrom a UTF-8 name", "from a UTF-8 name\r\n", nullptr},
        {"single-byte name", "caf\xe9.asc", "alice\r\ns\r\nfrom a single-byte name", "from a single-byte name\r\n",
         nullptr},
        {"bytes of no code at all", "\xff\xfe\x80.ASC", "alice\r\ns\r\nfrom odd bytes", "from odd bytes\r\n", nullptr},
        {"unknown recipient, single-byte name",
         "fr\xe9"
         "d.asc",
         "fred\r\ns\r\nhello", nullptr, "its recipient \"fred\" is not in the directory"},
        {"incomplete, bytes of no code", "\xc3(.asc", "alice\r\ns\r\n", nullptr,
         "it ends before its third line, the message"},
        {"zero character in the message", "nul.asc", bytes("alice\r\ns\r\nbefore\0after"sv), nullptr,
         "its text holds a zero character"},
        {"zero character and a single-byte name", "nul\xe9.asc", bytes("alice\r\ns\r\n\0"sv), nullptr,
         "its text holds a zero character"},
    };
    const QByteArray folder = QFile::encodeName(appFolder());
    // The temporary folder's removal goes by QString names, which lose such bytes.
    struct RemoveByBytes {
        QByteArray folder;
        // Runs when the test body is left, also through a failed ASSERT, and so before the fixture
        // removes its folder. Names are read back from the folder, so files renamed to ".bad" are
        // removed as well.
        ~RemoveByBytes()
        {
            for (const QByteArray& name : namesIn(QFile::decodeName(folder)))
                ::unlink((folder + name).constData());
        }
    } removeByBytes{folder};
    for (const Case& c : cases)
        writeNamed(folder + c.name, c.content);
    // All files, odd names included, must be seen at the first look; a name lost in listing would
    // show as a smaller count.
    EXPECT_EQ(tick().waiting.size(), qsizetype(cases.size()));
    const DropFileIntake::Result r = tick();
    EXPECT_TRUE(r.waiting.isEmpty()) << r.waiting.join(", ").toStdString();

    QStringList messages;
    for (const Row& row : rows())
        messages << row.message;
    QList<QByteArray> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(existsNamed(folder + c.name));
        if (c.queued) {
            // Exactly one: neither lost nor queued twice.
            EXPECT_EQ(messages.count(c.queued), 1);
            continue;
        }
        names << c.name + ".bad";
        EXPECT_EQ(readNamed(folder + c.name + ".bad"), c.content);
        // The bad files and their reasons are two lists sharing one index. Odd bytes do not
        // survive decoding, so the expected path is decoded in the same way as the reported one to
        // make them equal.
        const qsizetype at = r.bad.indexOf(QFile::decodeName(folder + c.name));
        // Stops before the index is used, since indexOf gives -1 for a path that is not listed.
        ASSERT_GE(at, 0);
        ASSERT_LT(at, r.whyBad.size());
        EXPECT_EQ(r.whyBad[at], QString("Drop file %1 made .bad: %2.").arg(QFile::decodeName(folder + c.name), c.why));
    }
    std::sort(names.begin(), names.end());
    // Comparing the full listing also shows that queued files are gone and nothing else was left
    // behind.
    EXPECT_EQ(namesIn(appFolder()), names);  // each bad file under its own bytes with ".bad"
    EXPECT_EQ(messages.size(), 3);
    EXPECT_TRUE(tick().bad.isEmpty());
}

TEST_F(DropFileIntakeTest, FileStillBeingWrittenIsTakenOnceItStopsChanging)
{
    const QString path = appFolder() + "growing.asc";
    // Only two lines so far, which would be bad if judged now. An incomplete file is not judged
    // until it has stayed the same between two looks.
    write(path, "alice\r\nnagios\r\n");
    EXPECT_EQ(tick().waiting, QStringList{path});
    write(path, "first part", QIODevice::Append);
    EXPECT_EQ(tick().waiting, QStringList{path});  // changed since the last look
    write(path, ", second part", QIODevice::Append);
    // The third look sees yet another change, so the wait starts over; the fourth finds the file
    // as the third did and takes it.
    EXPECT_EQ(tick().waiting, QStringList{path});
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(tick().queued, QStringList{path});
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].message, "first part, second part\r\n");
}

TEST_F(DropFileIntakeTest, ProgramFolderComesFirstAndTheExtensionIgnoresCase)
{
    // Written first, and "a" comes before "Z" when case is ignored, so neither age nor such a name
    // order would give the expected result; only the folder order does.
    write(globalFolder() + "a.asc", "alice\r\ns\r\nfrom the database folder");
    write(appFolder() + "Z.ASC", "alice\r\ns\r\nfrom the program folder");
    write(appFolder() + "notes.txt", "alice\r\ns\r\nnot a drop file");
    tick();
    EXPECT_EQ(tick().queued.size(), 2);
    const std::vector<Row> all = rows();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].message, "from the program folder\r\n");
    EXPECT_EQ(all[1].message, "from the database folder\r\n");
    // Each message draws its own transaction number, even within one heartbeat.
    EXPECT_NE(all[0].transaction, all[1].transaction);
    EXPECT_TRUE(QFile::exists(appFolder() + "notes.txt"));
}

TEST_F(DropFileIntakeTest, SymbolicLinkIsNotFollowed)
{
    const QString secret = dir.path() + "/secret.txt";
    // The content is a complete message to a known recipient, so following the link would queue
    // the private text and fail the test visibly.
    write(secret, "alice\r\nroot\r\nprivate text");
    const QString link = appFolder() + "link.asc";
    ASSERT_TRUE(QFile::link(secret, link));
    const DropFileIntake::Result first = tick();
    const DropFileIntake::Result r = tick();
    // A link is not made ".bad" either: it is left in place and only reported.
    EXPECT_TRUE(r.queued.isEmpty() && r.bad.isEmpty());
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(QFile::exists(secret));

    // Named once, with where it leads, not at every heartbeat; again once it came back.
    ASSERT_EQ(first.problems.size(), 1) << first.problems.join("\n").toStdString();
    EXPECT_TRUE(first.problems[0].contains(link)
                && first.problems[0].contains("is a symbolic link (to " + secret + ")"))
        << first.problems[0].toStdString();
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join("\n").toStdString();
    ASSERT_TRUE(QFile::remove(link));
    // This look without the link is needed: it lets the intake forget the link, so that the same
    // link is reported anew when it returns.
    EXPECT_TRUE(tick().problems.isEmpty());
    ASSERT_TRUE(QFile::link(secret, link));
    EXPECT_EQ(tick().problems.size(), 1);
}

// Makes a file immutable for the test's length (needs a file system and rights that allow it).
class Immutable {
public:
    // Needs an existing file. Failure is kept for ok() instead of failing the test, so that
    // callers can skip where the flag cannot be set.
    explicit Immutable(const QString& path) : m_path(QFile::encodeName(path)) { m_ok = set(true); }
    // Clears the flag only if it was set here; a file left immutable could not be removed with the
    // temporary folder.
    ~Immutable()
    {
        if (m_ok)
            set(false);
    }
    bool ok() const { return m_ok; }

private:
    bool set(bool on)
    {
        // Reading access is enough to change the flags, and it must be: an immutable file cannot
        // be opened for writing, so the flag could not be cleared again.
        const int fd = ::open(m_path.constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // Flags are written only if they could be read. Otherwise the starting 0 would go back in
        // their place and wipe the file's other flags.
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    QByteArray m_path;
    bool m_ok = false;
};

// Two programs sharing a folder (two members' main programs on one global database folder) can
// both read a file before either takes it. Here the other program queues and deletes "b.asc"
// while this one is queuing "a.asc", after it read both: this one must not queue "b.asc" again,
// nor call it bad.
TEST_F(DropFileIntakeTest, FileTakenByAnotherProgramAfterItWasReadIsNotQueuedAgain)
{
    const QString a = globalFolder() + "a.asc", b = globalFolder() + "b.asc";
    write(a, "alice\r\nnagios\r\nfirst");
    write(b, "alice\r\nnagios\r\nsecond");
    // Shared with the number source below, so that the other program's deletion happens once and
    // the test can tell that it did.
    bool otherTookB = false;
    intake = std::make_unique<DropFileIntake>(
        *db,
        [&] {
            // The intake asks for a number while it queues "a.asc", having read both files by
            // then. That makes this call the moment at which "b.asc" can vanish between being read
            // and being taken.
            if (!otherTookB)
                otherTookB = QFile::remove(b);
            return core::draw_unique(*db);
        },
        QStringList{appFolder(), globalFolder()});
    tick();
    const DropFileIntake::Result r = tick();
    // Without this, a number source that was not called would leave the test proving nothing about
    // a file taken midway.
    ASSERT_TRUE(otherTookB);
    EXPECT_EQ(r.queued, QStringList{a});
    EXPECT_TRUE(r.bad.isEmpty()) << r.whyBad.join(u'\n').toStdString();
    const std::vector<Row> all = rows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].message, "first\r\n");
    EXPECT_FALSE(QFile::exists(b + ".bad"));
}

TEST_F(DropFileIntakeTest, QueuedFileThatCannotBeDeletedIsNotQueuedAgain)
{
    const QString path = appFolder() + "stuck.asc";
    write(path, "alice\r\nnagios\r\nonce only");
    // Comes after the write, which an immutable file would refuse. It is undone when the test body
    // ends, before the temporary folder is removed.
    Immutable stuck(path);
    if (!stuck.ok())
        GTEST_SKIP()
            << "needs root: a file cannot be made immutable here (that takes root and a file system that supports it)";
    tick();
    EXPECT_EQ(tick().queued, QStringList{path});
    // Three more looks, because a second queuing would need two: one to see the file and one to
    // take it.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(tick().queued.isEmpty());
    EXPECT_EQ(rows().size(), 1u);
    // Shows that the deletion really failed; had it worked, the checks above would pass without
    // testing the record.
    EXPECT_TRUE(QFile::exists(path));
}

// A program folder where queued files cannot be deleted is told once, with the cause, not for
// every file at every heartbeat.
TEST_F(DropFileIntakeTest, QueuedFilesThatCannotBeDeletedAreToldOnceWithTheCause)
{
    const QStringList paths{appFolder() + "a.asc", appFolder() + "b.asc"};
    for (const QString& path : paths)
        write(path, "alice\r\nnagios\r\nonce only");
    // A normal user cannot delete in a folder without write access; root can, but not an
    // immutable file.
    std::vector<std::unique_ptr<Immutable>> stuck;
    // Decides how deletion is blocked and which error is then expected, since folder permissions
    // do not stop root.
    const bool root = ::geteuid() == 0;
    if (root) {
        for (const QString& path : paths) {
            stuck.push_back(std::make_unique<Immutable>(path));
            if (!stuck.back()->ok())
                GTEST_SKIP() << "as root, needs a file system where a file can be made immutable";
        }
    } else {
        // Reading and entering the folder still work, so the files are found and read; deleting
        // needs write access to the folder, not to the file.
        ASSERT_TRUE(QFile::setPermissions(appFolder(), QFile::ReadOwner | QFile::ExeOwner));
    }
    // Gives write access back however the test ends, so the temporary folder can be removed. For
    // root the permissions were not changed and this does no harm.
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(appFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    tick();
    const DropFileIntake::Result r = tick();
    EXPECT_EQ(r.queued, paths);
    // Two files are stuck but one problem is told, naming the first file and the folder for the
    // rest.
    ASSERT_EQ(r.problems.size(), 1) << r.problems.join(u'\n').toStdString();
    // An immutable file gives EPERM, a folder without write access EACCES.
    const QString cause = QString::fromLocal8Bit(std::strerror(root ? EPERM : EACCES));
    EXPECT_EQ(r.problems.front(),
              "Drop file " + paths.front() + " was queued but cannot be deleted: " + cause
                  + ". Queued drop files are left in " + appFolder()
                  + " until Tidewell Pro may delete them there; they are not queued again.");
    for (int i = 0; i < 2; ++i) {
        const DropFileIntake::Result later = tick();
        EXPECT_TRUE(later.queued.isEmpty());
        EXPECT_TRUE(later.problems.isEmpty());
    }
    EXPECT_EQ(rows().size(), 2u);
}

// A later run (a new intake on the same database) knows the file as queued too; once the file can
// be deleted, it goes, and so does its record.
TEST_F(DropFileIntakeTest, QueuedFileThatCannotBeDeletedIsNotQueuedAgainByALaterRun)
{
    const QString path = appFolder() + "stuck.asc";
    write(path, "alice\r\nnagios\r\nonce only");
    // The table may not exist before a first file has to be recorded, so a missing table counts as
    // no records.
    auto records = [&] {
        return db->hasTable("MSysTakenFiles") ? db->scalar("SELECT count(*) FROM MSysTakenFiles").toInt() : 0;
    };
    {
        Immutable stuck(path);
        if (!stuck.ok())
            GTEST_SKIP()
                << "needs root: a file cannot be made immutable here (that takes root and a file system that supports it)";
        tick();
        EXPECT_EQ(tick().queued, QStringList{path});
        EXPECT_EQ(records(), 1);
        // The new intake remembers nothing itself; only the record in the database can keep it
        // from queuing the file again.
        intake = std::make_unique<DropFileIntake>(*db, drawer(), QStringList{appFolder(), globalFolder()});
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(tick().queued.isEmpty());
        EXPECT_EQ(rows().size(), 1u);
        EXPECT_TRUE(QFile::exists(path));
    }
    // The block's end has made the file deletable again. Another new intake must recognise it from
    // its record, delete it without queuing it, and drop the record, which would otherwise outlive
    // the file it stands for.
    intake = std::make_unique<DropFileIntake>(*db, drawer(), QStringList{appFolder(), globalFolder()});
    tick();
    EXPECT_TRUE(tick().queued.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(records(), 0);
}

}  // namespace
}  // namespace intake_test
