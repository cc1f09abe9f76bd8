#include "platform/registry/file_registry.h"
#include "tests/support/lib/temp_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace twreg;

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
    const std::vector<NamedValue> expected = {{"DBDir", Value::ofText("/var/lib/Corvane/")}, {"Stop", Value::ofDword(0)}};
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
    struct stat before {}, after {};
    ::stat(QFile::encodeName(reg.hivePath(Root::LocalMachine)).constData(), &before);
    ASSERT_EQ(reg.writeText(Root::LocalMachine, kTransfer, "db_password", "secret"), Status::Ok);
    ASSERT_EQ(reg.createKey(Root::LocalMachine, kTransfer), Status::Ok);
    ::stat(QFile::encodeName(reg.hivePath(Root::LocalMachine)).constData(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // No temporary files are left beside the hives.
    EXPECT_EQ(QDir(folders.registry()).entryList(QDir::Files), QStringList({"machine.reg", "user.reg"}));
}

TEST_F(FileRegistryTest, ADamagedFileIsReadAroundAndRepairedByTheNextChange)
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
    EXPECT_EQ(fileText(Root::LocalMachine),
              "REGEDIT4\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer]\n"
              "\"Stop\"=dword:00000000\n"
              "\"DBDir\"=\"/data/\"\n"
              "\"Bin\"=hex:00,01\n\n");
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
                failures += mine.writeDword(Root::LocalMachine, kTransfer + "\\Recipients", name, quint32(i)) != Status::Ok;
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

}  // namespace
