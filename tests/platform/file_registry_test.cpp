#include "platform/registry/file_registry.h"
#include "platform/registry/reg_format.h"
#include "tests/support/lib/temp_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::reg;

namespace {

const QString kTransfer = "SOFTWARE\\Corvane\\Transfer";

class FileRegistryTest : public ::testing::Test {
protected:
    twtest::TempFolders folders;
    FileRegistry reg;  // the environment's hive files

    QByteArray fileText(Root r) const
    {
        QFile f(reg.hivePath(r));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void putFile(Root r, const QByteArray& text) const
    {
        QFile f(reg.hivePath(r));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
};

TEST_F(FileRegistryTest, HiveFilesLieInTheRegistryFolderOrBesideTheApplicationData)
{
    EXPECT_EQ(reg.hivePath(Root::LocalMachine), folders.registry() + "/machine.reg");
    EXPECT_EQ(reg.hivePath(Root::CurrentUser), folders.registry() + "/user.reg");
    qunsetenv("TWP_REGISTRY");
    EXPECT_EQ(reg.hivePath(Root::LocalMachine), folders.commonAppData() + "/Corvane/registry/machine.reg");
    EXPECT_EQ(reg.hivePath(Root::CurrentUser), folders.userAppData() + "/Corvane/registry/user.reg");
    // The default folders are made by the first change.
    ASSERT_EQ(reg.createKey(Root::CurrentUser, "K"), Status::Ok);
    EXPECT_TRUE(QFile::exists(folders.userAppData() + "/Corvane/registry/user.reg"));
    EXPECT_FALSE(QFile::exists(folders.commonAppData() + "/Corvane/registry/machine.reg"));
}

TEST_F(FileRegistryTest, ReadingAMissingStoreCreatesNothing)
{
    EXPECT_FALSE(reg.readValue(Root::LocalMachine, kTransfer, "Stop").exists());
    EXPECT_FALSE(reg.keyExists(Root::LocalMachine, kTransfer));
    EXPECT_TRUE(reg.subkeys(Root::LocalMachine, "").isEmpty());
    EXPECT_TRUE(QDir(folders.registry()).entryList(QDir::Files).isEmpty());
}

TEST_F(FileRegistryTest, KeysValuesAndTheirLifecycle)
{
    // A value needs its key.
    EXPECT_EQ(reg.writeDword(Root::LocalMachine, kTransfer, "Stop", 0), Status::NotFound);
    EXPECT_FALSE(reg.keyExists(Root::LocalMachine, kTransfer));

    ASSERT_EQ(reg.createKey(Root::LocalMachine, kTransfer + "\\Messages\\17"), Status::Ok);
    EXPECT_TRUE(reg.keyExists(Root::LocalMachine, "software\\CORVANE"));
    EXPECT_TRUE(reg.keyExists(Root::LocalMachine, kTransfer + "\\"));
    EXPECT_FALSE(reg.keyExists(Root::CurrentUser, kTransfer));  // the roots are apart

    EXPECT_EQ(reg.writeText(Root::LocalMachine, kTransfer, "DBDir", "/var/lib/Corvane/"), Status::Ok);
    EXPECT_EQ(reg.writeDword(Root::LocalMachine, kTransfer, "Stop", 1), Status::Ok);
    EXPECT_EQ(reg.writeDword(Root::LocalMachine, kTransfer, "STOP", 0), Status::Ok);
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "stop"), Value::ofDword(0));
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "DBDir"), Value::ofText("/var/lib/Corvane/"));
    EXPECT_FALSE(reg.readValue(Root::LocalMachine, kTransfer, "Running").exists());
    const std::vector<NamedValue> expected = {{"DBDir", Value::ofText("/var/lib/Corvane/")},
                                              {"Stop", Value::ofDword(0)}};
    EXPECT_EQ(reg.values(Root::LocalMachine, kTransfer), expected);

    EXPECT_EQ(reg.deleteValue(Root::LocalMachine, kTransfer, "dbdir"), Status::Ok);
    EXPECT_EQ(reg.deleteValue(Root::LocalMachine, kTransfer, "dbdir"), Status::NotFound);
    EXPECT_FALSE(reg.readValue(Root::LocalMachine, kTransfer, "DBDir").exists());

    for (const char* n : {"b", "A", "3"})
        ASSERT_EQ(reg.createKey(Root::LocalMachine, kTransfer + "\\Messages\\" + n), Status::Ok);
    EXPECT_EQ(reg.subkeys(Root::LocalMachine, kTransfer + "\\Messages"), QStringList({"17", "3", "A", "b"}));
    EXPECT_TRUE(reg.subkeys(Root::LocalMachine, kTransfer + "\\Missing").isEmpty());

    // A key goes with its values and its whole subtree.
    ASSERT_EQ(reg.writeText(Root::LocalMachine, kTransfer + "\\Messages\\17", "To", "alice"), Status::Ok);
    EXPECT_EQ(reg.deleteKey(Root::LocalMachine, kTransfer + "\\messages"), Status::Ok);
    EXPECT_FALSE(reg.keyExists(Root::LocalMachine, kTransfer + "\\Messages"));
    EXPECT_FALSE(reg.keyExists(Root::LocalMachine, kTransfer + "\\Messages\\17"));
    EXPECT_TRUE(reg.keyExists(Root::LocalMachine, kTransfer));
    EXPECT_EQ(reg.deleteKey(Root::LocalMachine, kTransfer + "\\Messages"), Status::NotFound);
    EXPECT_EQ(reg.deleteKey(Root::LocalMachine, ""), Status::Failed);

    // Key names that the text form cannot hold are refused.
    EXPECT_EQ(reg.createKey(Root::LocalMachine, "A\nB"), Status::Failed);
}

TEST_F(FileRegistryTest, FilesArePrivateAndUnchangedContentIsNotRewritten)
{
    ASSERT_EQ(reg.createKey(Root::LocalMachine, kTransfer), Status::Ok);
    ::chmod(QFile::encodeName(reg.hivePath(Root::LocalMachine)).constData(), 0644);
    ASSERT_EQ(reg.writeText(Root::LocalMachine, kTransfer, "DB_Password", "secret"), Status::Ok);
    ASSERT_EQ(reg.writeDword(Root::CurrentUser, "", "Here", 1), Status::Ok);
    for (Root r : {Root::LocalMachine, Root::CurrentUser}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(reg.hivePath(r)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // The heartbeat writes the same values every few seconds: that must not replace the file.
    struct stat before {
    }, after{};
    ::stat(QFile::encodeName(reg.hivePath(Root::LocalMachine)).constData(), &before);
    ASSERT_EQ(reg.writeText(Root::LocalMachine, kTransfer, "db_password", "secret"), Status::Ok);
    ASSERT_EQ(reg.createKey(Root::LocalMachine, kTransfer), Status::Ok);
    ::stat(QFile::encodeName(reg.hivePath(Root::LocalMachine)).constData(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // No temporary files are left beside the hives; the lock files stay, private too.
    EXPECT_EQ(QDir(folders.registry()).entryList(QDir::Files),
              QStringList({"machine.reg", "machine.reg.lock", "user.reg", "user.reg.lock"}));
    for (Root r : {Root::LocalMachine, Root::CurrentUser}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(reg.hivePath(r) + ".lock").constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(FileRegistryTest, ADamagedFileIsReadAroundAndKeptByTheNextChange)
{
    putFile(Root::LocalMachine,
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer]\n"
            "\"Stop\"=dword:00000001\n"
            "\"Broken\"=\"no end\n"
            "%%% rubbish %%%\n"
            "\"DBDir\"=\"/data/\"\n"
            "\"Bin\"=hex:00,01\n");
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "Stop"), Value::ofDword(1));
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "DBDir"), Value::ofText("/data/"));
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "Bin").type, Type::Other);

    ASSERT_EQ(reg.writeDword(Root::LocalMachine, kTransfer, "Stop", 0), Status::Ok);
    // The levels above the section get none of their own: they exist by it. Only the changed line
    // differs.
    EXPECT_EQ(fileText(Root::LocalMachine),
              "REGEDIT4\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer]\n"
              "\"Stop\"=dword:00000000\n"
              "\"Broken\"=\"no end\n"
              "%%% rubbish %%%\n"
              "\"DBDir\"=\"/data/\"\n"
              "\"Bin\"=hex:00,01\n");
}

// A key deeper than the store allows, as any program may write one, is not read and is said once;
// it stays in the file as it stood through our changes, and the rest of the hive works. No key
// that deep is made.
TEST_F(FileRegistryTest, AKeyTooDeepIsToldOnceAndKeptAsItStands)
{
    QByteArray deep = "[HKEY_LOCAL_MACHINE";
    for (int i = 0; i < 20000; ++i)
        deep += "\\level";
    deep += "]\n\"Deep\"=\"x\"\n";
    const QByteArray text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer]\n\"Stop\"=dword:00000001\n\n"
        + deep + "\n[HKEY_LOCAL_MACHINE\\Other]\n";
    putFile(Root::LocalMachine, text);
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "Stop"), Value::ofDword(1));
    EXPECT_EQ(reg.subkeys(Root::LocalMachine, ""), QStringList({"Other", "SOFTWARE"}));
    const QString told = reg.refusedKeys(Root::LocalMachine);
    EXPECT_TRUE(told.startsWith("The registry file " + reg.hivePath(Root::LocalMachine)
                                + " holds a key more than 512 levels deep, which is not read: "
                                  "[HKEY_LOCAL_MACHINE\\level\\level"))
        << told.toStdString();
    EXPECT_LT(told.size(), 400);
    EXPECT_TRUE(reg.problem(Root::LocalMachine).isEmpty());

    ASSERT_EQ(reg.writeDword(Root::LocalMachine, kTransfer, "Stop", 0), Status::Ok);
    ASSERT_EQ(reg.deleteKey(Root::LocalMachine, "Other"), Status::Ok);
    const QByteArray after = fileText(Root::LocalMachine);
    EXPECT_TRUE(after.contains("\n" + deep));
    EXPECT_LE(after.size(), text.size());
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "Stop"), Value::ofDword(0));
    EXPECT_EQ(reg.refusedKeys(Root::LocalMachine), told);

    // Gone from the file, nothing is left to tell.
    putFile(Root::LocalMachine, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Other]\n");
    EXPECT_TRUE(reg.keyExists(Root::LocalMachine, "Other"));
    EXPECT_TRUE(reg.refusedKeys(Root::LocalMachine).isEmpty());

    struct Case {
        int levels;
        Status made;
    };
    for (const Case& c : {Case{512, Status::Ok}, Case{513, Status::Failed}}) {
        QStringList path;
        for (int i = 0; i < c.levels; ++i)
            path << "k";
        EXPECT_EQ(reg.createKey(Root::LocalMachine, path.join("\\")), c.made) << c.levels;
        EXPECT_EQ(reg.keyExists(Root::LocalMachine, path.join("\\")), c.made == Status::Ok) << c.levels;
    }
    EXPECT_TRUE(reg.refusedKeys(Root::LocalMachine).isEmpty());
}

// Another program's message under a section header that lost its "]" is not ours to read, but it
// stays in the file whatever we change around it.
// A hive of exactly `size` bytes: the program's key, then one message whose text fills it.
QByteArray hiveOfSize(qint64 size)
{
    const QByteArray head = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer]\n\"Stop\"=dword:00000000\n\n"
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer\\Messages\\big]\n\"Message\"=\"";
    const QByteArray tail = "\"\n";
    return head + QByteArray(size - head.size() - tail.size(), 'm') + tail;
}

// Any member of a shared folder can write the machine hive, and a hive costs several times its
// size while it is read: one over the limit is neither read nor changed, says why, and lets go
// of what was held of it. Once it is back under the limit it reads as ever.
TEST_F(FileRegistryTest, AHiveOverTheLimitIsNeitherReadNorWritten)
{
    const QByteArray atLimit = hiveOfSize(kMaxHiveBytes);
    const QByteArray over = hiveOfSize(kMaxHiveBytes + 1);

    putFile(Root::LocalMachine, atLimit);
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "Stop"), Value::ofDword(0));
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer + "\\Messages\\big", "Message").text.size(),
              kMaxHiveBytes - atLimit.indexOf("=\"m") - 4);
    EXPECT_TRUE(reg.problem(Root::LocalMachine).isEmpty());

    // Grown past the limit: nothing of it is read any more, and nothing is written to it.
    putFile(Root::LocalMachine, over);
    EXPECT_FALSE(reg.readValue(Root::LocalMachine, kTransfer, "Stop").exists());
    EXPECT_FALSE(reg.keyExists(Root::LocalMachine, kTransfer + "\\Messages\\big"));
    const QString problem = reg.problem(Root::LocalMachine);
    EXPECT_TRUE(problem.contains(reg.hivePath(Root::LocalMachine))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QString::number(kMaxHiveBytes + 1))) << problem.toStdString();
    EXPECT_TRUE(problem.contains("16 MiB")) << problem.toStdString();
    EXPECT_EQ(reg.writeDword(Root::LocalMachine, kTransfer, "Running", 1), Status::Failed);
    EXPECT_EQ(reg.deleteKey(Root::LocalMachine, kTransfer + "\\Messages\\big"), Status::Failed);
    EXPECT_TRUE(fileText(Root::LocalMachine) == over);

    // Back under the limit: read and changed as ever.
    putFile(Root::LocalMachine, atLimit);
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "Stop"), Value::ofDword(0));
    EXPECT_TRUE(reg.problem(Root::LocalMachine).isEmpty());

    // A change that would take it past the limit is not made: the file stays as it stood.
    EXPECT_EQ(reg.writeDword(Root::LocalMachine, kTransfer, "Running", 1), Status::Failed);
    EXPECT_TRUE(fileText(Root::LocalMachine) == atLimit);
    EXPECT_TRUE(reg.problem(Root::LocalMachine).contains("would hold"))
        << reg.problem(Root::LocalMachine).toStdString();
    EXPECT_FALSE(reg.readValue(Root::LocalMachine, kTransfer, "Running").exists());
    // One that makes it smaller is.
    EXPECT_EQ(reg.deleteKey(Root::LocalMachine, kTransfer + "\\Messages\\big"), Status::Ok);
    EXPECT_EQ(reg.writeDword(Root::LocalMachine, kTransfer, "Running", 1), Status::Ok);
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "Running"), Value::ofDword(1));
    EXPECT_TRUE(reg.problem(Root::LocalMachine).isEmpty());
}

TEST_F(FileRegistryTest, AnotherProgramsTextSurvivesOurChanges)
{
    const QByteArray damaged = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer\\Messages\\2\n"
                               "\"To\"=\"bob\"\n"
                               "\"Message\"=\"keep me\"\n"
                               "\"Ready\"=dword:00000001\n";
    putFile(Root::LocalMachine,
            "REGEDIT4\n\n"
            "; kept by the monitoring tool\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer\\Messages\\1]\n"
            "\"To\"=\"alice\"\n\"Ready\"=dword:00000001\n\n"
                + damaged
                + "\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer\\Messages\\3]\n"
                  "\"To\"=\"carol\"\n");
    EXPECT_EQ(reg.subkeys(Root::LocalMachine, kTransfer + "\\Messages"), QStringList({"1", "3"}));
    ASSERT_EQ(reg.deleteKey(Root::LocalMachine, kTransfer + "\\Messages\\1"), Status::Ok);
    ASSERT_EQ(reg.writeDword(Root::LocalMachine, kTransfer + "\\Messages\\3", "Status", 1), Status::Ok);
    ASSERT_EQ(reg.deleteKey(Root::LocalMachine, kTransfer + "\\Messages\\3"), Status::Ok);
    const QByteArray text = fileText(Root::LocalMachine);
    EXPECT_TRUE(text.contains("; kept by the monitoring tool\n")) << text.constData();
    EXPECT_TRUE(text.contains(damaged)) << text.constData();
    EXPECT_FALSE(text.contains("alice"));
    EXPECT_FALSE(text.contains("carol"));
}

TEST_F(FileRegistryTest, ABatchMakesItsChangesInOrderWithTheAnswersOfSingleCalls)
{
    Batch b;
    b.writeDword(kTransfer, "Stop", 1)  // no key yet
        .createKey(kTransfer + "\\Recipients")
        .writeDword(kTransfer, "Stop", 0)
        .deleteValue(kTransfer, "Missing")
        .createKey("A\nB")
        .deleteKey(kTransfer + "\\Groups")
        .deleteKey("");
    for (int i = 0; i < 1000; ++i)
        b.writeDword(kTransfer + "\\Recipients", QString("name %1").arg(i), 0);
    const std::vector<Status> got = reg.apply(Root::LocalMachine, b);
    ASSERT_EQ(got.size(), b.size());
    const std::vector<Status> first(got.begin(), got.begin() + 7);
    EXPECT_EQ(first,
              std::vector<Status>({Status::NotFound, Status::Ok, Status::Ok, Status::NotFound, Status::Failed,
                                   Status::NotFound, Status::Failed}));
    EXPECT_EQ(std::count(got.begin() + 7, got.end(), Status::Ok), 1000);
    EXPECT_EQ(reg.values(Root::LocalMachine, kTransfer + "\\Recipients").size(), 1000u);
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "Stop"), Value::ofDword(0));
    EXPECT_EQ(FileRegistry().values(Root::LocalMachine, kTransfer + "\\Recipients").size(), 1000u);
}

// A reader that keeps the parsed hive must still see every change, also one made in place by a
// program that writes the file without a rename, or a replacement of the same size.
TEST_F(FileRegistryTest, AKeptHiveIsReadAgainWhenTheFileChanged)
{
    ASSERT_EQ(reg.createKey(Root::LocalMachine, kTransfer), Status::Ok);
    ASSERT_EQ(reg.writeDword(Root::LocalMachine, kTransfer, "Stop", 0), Status::Ok);
    FileRegistry reader;
    EXPECT_EQ(reader.readValue(Root::LocalMachine, kTransfer, "Stop"), Value::ofDword(0));

    ASSERT_EQ(reg.writeDword(Root::LocalMachine, kTransfer, "Stop", 1), Status::Ok);  // same size
    EXPECT_EQ(reader.readValue(Root::LocalMachine, kTransfer, "Stop"), Value::ofDword(1));

    QByteArray text = fileText(Root::LocalMachine);
    text.replace("dword:00000001", "dword:00000002");
    putFile(Root::LocalMachine, text);  // in place: same file, same size
    {
        // A later modification time, as a later write would have.
        struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 5, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(reg.hivePath(Root::LocalMachine)).constData(), times, 0);
    }
    EXPECT_EQ(reader.readValue(Root::LocalMachine, kTransfer, "Stop"), Value::ofDword(2));
    EXPECT_EQ(reader.writeDword(Root::LocalMachine, kTransfer, "Stop", 3), Status::Ok);
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "Stop"), Value::ofDword(3));

    QFile::remove(reg.hivePath(Root::LocalMachine));
    EXPECT_FALSE(reader.keyExists(Root::LocalMachine, kTransfer));
}

// Several processes change the same hive at once; each change must survive.
TEST_F(FileRegistryTest, WritersInSeveralProcessesLoseNothing)
{
    constexpr int kWriters = 3;
    constexpr int kEach = 60;
    ASSERT_EQ(reg.createKey(Root::LocalMachine, kTransfer + "\\Recipients"), Status::Ok);

    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            (void)::read(gate[0], &c, 1);  // all start together when the gate closes
            FileRegistry mine;
            int failures = 0;
            for (int i = 0; i < kEach; ++i) {
                const QString name = QString("w%1-%2").arg(w).arg(i);
                failures += mine.writeDword(Root::LocalMachine, kTransfer + "\\Recipients", name, quint32(i))
                    != Status::Ok;
                failures += mine.createKey(Root::LocalMachine, kTransfer + "\\Messages\\" + name) != Status::Ok;
                if (i % 2)
                    failures += mine.deleteKey(Root::LocalMachine, kTransfer + "\\Messages\\" + name) != Status::Ok;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const std::vector<NamedValue> values = reg.values(Root::LocalMachine, kTransfer + "\\Recipients");
    EXPECT_EQ(values.size(), size_t(kWriters * kEach));
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer + "\\Recipients", QString("w%1-%2").arg(w).arg(i)),
                      Value::ofDword(quint32(i)));
    EXPECT_EQ(reg.subkeys(Root::LocalMachine, kTransfer + "\\Messages").size(), kWriters * kEach / 2);
}

// Two processes change a hive another program wrote (CRLF, UTF-8 and code-page lines, its own
// spelling) at the same time: their values all arrive, and every line neither of them touched is
// still there byte for byte, with every line ending as the file's did.
TEST_F(FileRegistryTest, WritersAtOnceKeepTheLinesTheyDoNotTouch)
{
    constexpr int kWriters = 2;
    constexpr int kEach = 40;
    const QList<QByteArray> kept = {
        "REGEDIT4\r\n",
        "; written by another program\r\n",
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer]\r\n",
        "\"Owner\"=\"Zo\xC3\xAB M\xC3\xBCller \xE6\x97\xA5\xE6\x9C\xAC\"\r\n",
        "\"Site\"=\"K\xF6ln\"\r\n",
        "  \"Path\" = \"C:\\dir\"\r\n",
        "\"Stop\"=dword:0\r\n",
        "[HKEY_CURRENT_USER\\Elsewhere]\r\n",
    };
    QByteArray text;
    for (const QByteArray& line : kept)
        text += line + (line.startsWith("REGEDIT4") ? "\r\n" : "");
    putFile(Root::LocalMachine, text);

    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FileRegistry mine;
            int failures = 0;
            for (int i = 0; i < kEach; ++i)
                failures += mine.writeText(Root::LocalMachine, kTransfer, QString("w%1-%2").arg(w).arg(i),
                                           QString::fromUtf8("r\xC3\xA9sum\xC3\xA9 %1").arg(i))
                    != Status::Ok;
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const QByteArray after = fileText(Root::LocalMachine);
    for (const QByteArray& line : kept)
        EXPECT_TRUE(after.contains(line)) << line.toStdString();
    EXPECT_EQ(after.count('\n'), after.count("\r\n"));
    EXPECT_EQ(reg.values(Root::LocalMachine, kTransfer).size(), size_t(4 + kWriters * kEach));
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, QString("w%1-%2").arg(w).arg(i)),
                      Value::ofText(QString::fromUtf8("r\xC3\xA9sum\xC3\xA9 %1").arg(i)));
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "Owner"),
              Value::ofText(QString::fromUtf8("Zo\xC3\xAB M\xC3\xBCller \xE6\x97\xA5\xE6\x9C\xAC")));
    EXPECT_EQ(reg.readValue(Root::LocalMachine, kTransfer, "Site"), Value::ofText(QString::fromUtf8("K\xC3\xB6ln")));
}

}  // namespace

namespace {

using namespace platform::reg;

// The steps a program that knows nothing of ours follows to change a hive: the lock file, then
// read, write a temporary file and rename it over the hive. With lockHive it locks the hive file
// instead (re-checking after the lock that the name still leads to the file it locked), as
// writers did before the lock file existed.
bool foreignWrite(const QString& hive, const QString& key, const QString& name, quint32 value, bool lockHive)
{
    const QByteArray path = QFile::encodeName(hive);
    int lockFd = -1;
    for (;;) {
        lockFd = ::open(lockHive ? path.constData() : (path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0)
            return false;
        struct stat held {
        }, named{};
        if (!lockHive
            || (::fstat(lockFd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_ino == named.st_ino
                && held.st_dev == named.st_dev))
            break;
        ::close(lockFd);
    }
    QFile in(hive);
    const QByteArray before = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    ParsedHive h = parseHive(before, Root::LocalMachine);
    h.root.ensure(splitKeyPath(key)).setValue(name, Value::ofDword(value));
    const QByteArray tmp = path + ".foreign";
    QFile out(QFile::decodeName(tmp));
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && out.write(writeHive(h.root, Root::LocalMachine)) > 0;
    out.close();
    ok = ok && ::rename(tmp.constData(), path.constData()) == 0;
    ::close(lockFd);
    return ok;
}

int waitFor(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Other programs that follow the documented lock protocol, and older ones that lock the hive
// itself, change the hive at the same time as we do: no change is lost.
TEST_F(FileRegistryTest, WritersOfTheDocumentedProtocolLoseNothing)
{
    constexpr int kEach = 50;
    const QString key = kTransfer + "\\Recipients";
    ASSERT_EQ(reg.createKey(Root::LocalMachine, key), Status::Ok);
    const QString hive = reg.hivePath(Root::LocalMachine);

    for (bool lockHive : {false, true}) {
        std::vector<pid_t> children;
        for (int w = 0; w < 3; ++w) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Writer 0 is ours; the others are the foreign program. Only one foreign writer of
                // the older kind: it does not know the lock file, so two of them could not share
                // the hive with the documented kind either.
                if (lockHive && w == 2)
                    ::_exit(0);
                FileRegistry mine;
                int failures = 0;
                for (int i = 0; i < kEach; ++i) {
                    const QString name = QString("%1-w%2-%3").arg(lockHive ? "hive" : "lockfile").arg(w).arg(i);
                    failures += w == 0 ? mine.writeDword(Root::LocalMachine, key, name, 1) != Status::Ok
                                       : !foreignWrite(hive, key, name, 1, lockHive);
                }
                ::_exit(failures == 0 ? 0 : 1);
            }
            children.push_back(pid);
        }
        for (pid_t pid : children)
            EXPECT_EQ(waitFor(pid), 0);
    }
    const std::vector<NamedValue> values = reg.values(Root::LocalMachine, key);
    QStringList names;
    for (const NamedValue& v : values)
        names << v.name;
    for (const char* kind : {"lockfile", "hive"})
        for (int w = 0; w < (QByteArray(kind) == "hive" ? 2 : 3); ++w)
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(names.contains(QString("%1-w%2-%3").arg(kind).arg(w).arg(i)))
                    << kind << " " << w << " " << i;
    EXPECT_EQ(values.size(), size_t(5 * kEach));
}

// One process writes batches (a whole list of names, numbered by the batch) while another reads:
// the reader sees each list whole, through a kept hive and through the file as other programs
// read it.
TEST_F(FileRegistryTest, AnotherProcessSeesEveryBatchWhole)
{
    constexpr int kBatches = 300;
    constexpr int kNames = 100;
    const QString key = kTransfer + "\\Recipients";
    ASSERT_EQ(reg.createKey(Root::LocalMachine, kTransfer), Status::Ok);

    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(gate[1]);
        char c;
        (void)::read(gate[0], &c, 1);
        FileRegistry writer;
        int failures = 0;
        for (int g = 1; g <= kBatches; ++g) {
            Batch b;
            b.deleteKey(key).createKey(key);
            for (int i = 0; i < kNames; ++i)
                b.writeDword(key, QString("name %1").arg(i), quint32(g));
            b.writeDword(kTransfer, "Generation", quint32(g));
            for (Status s : writer.apply(Root::LocalMachine, b))
                failures += s == Status::Failed;
        }
        ::_exit(failures == 0 ? 0 : 1);
    }
    ::close(gate[0]);
    ::close(gate[1]);

    // One generation in the whole list (and the same in Generation when that is read with it).
    auto whole = [&](const KeyNode* list, const Value* generation, QSet<quint32>& seen) {
        if (!list)
            return !generation;
        const std::vector<NamedValue> values = list->values();
        if (values.size() != size_t(kNames))
            return false;
        for (const NamedValue& v : values)
            if (v.value != values.front().value)
                return false;
        seen << values.front().value.dword;
        return !generation || *generation == values.front().value;
    };
    FileRegistry kept;
    QSet<quint32> seen;
    int torn = 0, reads = 0;
    bool done = false;
    int status = 0;
    while (!done) {
        done = ::waitpid(pid, &status, WNOHANG) == pid;
        {
            QFile f(reg.hivePath(Root::LocalMachine));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const ParsedHive h = parseHive(f.readAll(), Root::LocalMachine);
            const KeyNode* transfer = h.root.find(splitKeyPath(kTransfer));
            torn += !whole(h.root.find(splitKeyPath(key)), transfer ? transfer->value("Generation") : nullptr, seen);
        }
        {
            std::vector<NamedValue> values = kept.values(Root::LocalMachine, key);
            KeyNode list;
            for (const NamedValue& v : values)
                list.setValue(v.name, v.value);
            torn += !whole(values.empty() ? nullptr : &list, nullptr, seen);
        }
        ++reads;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_TRUE(seen.contains(kBatches));
    EXPECT_GT(seen.size(), 2) << "the reads should fall between the batches";
    EXPECT_EQ(kept.readValue(Root::LocalMachine, kTransfer, "Generation"), Value::ofDword(kBatches));
}

namespace {

// A link in the place of a hive's lock file is named as the lock file it is, with the hive it
// guards, not as the registry file.
TEST_F(FileRegistryTest, ALinkInPlaceOfTheLockFileIsNamedAsTheLockFile)
{
    const QString hive = reg.hivePath(Root::LocalMachine);
    ASSERT_TRUE(QDir().mkpath(folders.registry()));
    const QString target = folders.registry() + "/elsewhere";
    ASSERT_TRUE(QFile::link(target, hive + ".lock"));
    EXPECT_EQ(reg.createKey(Root::LocalMachine, kTransfer), Status::Failed);
    EXPECT_EQ(reg.problem(Root::LocalMachine),
              "The lock file " + hive + ".lock of the registry file " + hive
                  + " cannot be opened: it is a symbolic link (to " + target
                  + "), which Tidewell Pro does not follow in its data folders; remove the link.");
    EXPECT_FALSE(QFile::exists(target));
}

// A rewrite killed half-way leaves its temporary file beside the hive (the machine hive's holds the
// database password): the next change by any program takes it away, but not one that another
// rewrite still holds, and nothing of another name.
TEST_F(FileRegistryTest, WhatAKilledRewriteLeftGoesAtTheNextChange)
{
    ASSERT_EQ(reg.createKey(Root::LocalMachine, kTransfer), Status::Ok);
    const QString folder = folders.registry();
    const QString left = folder + "/.machine.reg.new-999999-0.tmp", held = folder + "/.machine.reg.new-999999-1.tmp",
                  other = folder + "/machine.reg.bak";
    for (const QString& f : {left, held, other}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\"DB_Password\"=\"secret\"\n");
    }
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    FileRegistry later;  // another program's first change
    ASSERT_EQ(later.writeDword(Root::LocalMachine, kTransfer, "Stop", 1), Status::Ok);
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_TRUE(QFile::exists(held));
    EXPECT_TRUE(QFile::exists(other));
    ::close(holder);
}

}  // namespace
