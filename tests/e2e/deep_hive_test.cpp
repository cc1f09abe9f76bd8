// A machine hive in which another program left a key far deeper than the store reads: the real main
// program starts and works as ever, says once that the key is not read, keeps it in the file as
// it stood, and keeps to a normal size in memory.
#include "platform/registry/file_registry.h"
#include "platform/registry/registry.h"
#include "tests/support/lib/program_run.h"
#include "twp/core/integration.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using platform::reg::Root;
using platform::reg::Status;

// A ready message for a name the directory does not hold: taking it up writes Status 2 into it and
// so rewrites the hive.
void leaveMessage(const QString& name)
{
    const QString key = core::kMessagesKey + QLatin1Char('\\') + name;
    platform::reg::Registry& r = platform::reg::registry();
    ASSERT_EQ(r.createKey(Root::LocalMachine, key), Status::Ok);
    r.writeText(Root::LocalMachine, key, "To", "nobody");
    r.writeText(Root::LocalMachine, key, "Message", "hello");
    r.writeDword(Root::LocalMachine, key, "Ready", 1);
}

bool takenUp(const QString& name)
{
    return platform::reg::registry().readValue(Root::LocalMachine, core::kMessagesKey + QLatin1Char('\\') + name,
                                               "Status")
        == platform::reg::Value::ofDword(2);
}

QByteArray fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The most memory the process has held, in kB (0 when it cannot be read).
qint64 peakMemoryKb(qint64 pid)
{
    const QByteArray status = fileText(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

TEST(DeepHive, TheMainProgramWorksBesideAKeyTooDeepAndSaysSoOnce)
{
    twtest::TempFolders folders;
    twtest::ProgramRun twp{folders};
    platform::reg::setRegistry(nullptr);
    const QString hive = platform::reg::FileRegistry::defaultHivePath(Root::LocalMachine);
    leaveMessage("m1");
    QByteArray deep = "[HKEY_LOCAL_MACHINE";
    for (int i = 0; i < 20000; ++i)
        deep += "\\level";
    deep += "]\n\"Value\"=\"of another program\"\n";
    {
        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("\n" + deep);
    }
    const qsizetype before = fileText(hive).size();

    twp.start("twp");
    const bool took = twtest::waitFor([] { return takenUp("m1"); }, 30000);
    const qint64 peak = peakMemoryKb(twp.process().processId());
    ASSERT_TRUE(took) << twp.prompts().join("\n").toStdString();
    ASSERT_TRUE(twtest::waitFor([&] { return !twp.prompts().isEmpty(); }, 20000));
    const QString told = "TidewellPro Warning\tThe registry file " + hive
        + " holds a key more than 512 levels deep, which is not read: "
          "[HKEY_LOCAL_MACHINE\\level\\level\\level";
    EXPECT_TRUE(twp.prompts().value(0).startsWith(told)) << twp.prompts().join("\n").toStdString();
    EXPECT_TRUE(
        twp.prompts().value(0).endsWith("The key is left in the file as it stands; the rest of the file is read."));

    // A later heartbeat takes the next message in and says nothing more.
    leaveMessage("m2");
    EXPECT_TRUE(twtest::waitFor([] { return takenUp("m2"); }, 30000));
    EXPECT_EQ(twp.prompts().size(), 1) << twp.prompts().join("\n").toStdString();
    EXPECT_EQ(twp.process().state(), QProcess::Running);

    const QByteArray after = fileText(hive);
    EXPECT_TRUE(after.contains("\n" + deep));
    // The program's own keys and the second message, and no copy of the deep key's levels.
    EXPECT_LE(after.size(), before + 4096);
    // A main program at rest holds far less; a key of this depth once cost gigabytes.
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 512 * 1024) << "kB";

    twp.stop();
    twp.killEngines();
    platform::reg::setRegistry(nullptr);
}

}  // namespace
