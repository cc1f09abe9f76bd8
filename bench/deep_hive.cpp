// Hives with deep keys, as any program may write them:
// - a machine hive of about 129 KB holding one key 20,000 levels deep, read and then changed once
//   (one rewrite) by a fresh reader, as every start of the main program does: the targets are at
//   most 0.5 s, at most 64 MB more memory at the peak, and a rewrite no larger than the file plus
//   the change;
// - the deepest key the store reads (512 levels) with names of 255 characters, read and changed
//   likewise: the rewrite stays within the file's size plus the change.
#include "bench/support/goals.h"
#include "platform/registry/file_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

using platform::reg::Root;

long peakKb()
{
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct Figures {
    qsizetype before = 0;
    qsizetype after = 0;
    double seconds = 0;
    long extraKb = 0;
};

Figures readAndChange(const QString& folder, const QByteArray& deepSection)
{
    const QString machine = folder + QStringLiteral("/machine.reg");
    QFile f(machine);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer]\n\"Stop\"=dword:00000000\n\n" + deepSection
            + "\n\"Value\"=\"of another program\"\n");
    f.close();
    Figures out;
    out.before = QFileInfo(machine).size();
    const long startKb = peakKb();
    QElapsedTimer t;
    t.start();
    {
        platform::reg::FileRegistry reg(machine, folder + QStringLiteral("/user.reg"));
        reg.readValue(Root::LocalMachine, QStringLiteral("SOFTWARE\\Corvane\\Transfer"), QStringLiteral("Stop"));
        reg.writeDword(Root::LocalMachine, QStringLiteral("SOFTWARE\\Corvane\\Transfer"), QStringLiteral("Stop"), 1);
    }
    out.seconds = t.nsecsElapsed() / 1e9;
    out.extraKb = peakKb() - startKb;
    out.after = QFileInfo(machine).size();
    return out;
}

QByteArray section(int levels, const QByteArray& name)
{
    QByteArray s = "[HKEY_LOCAL_MACHINE";
    s.reserve(s.size() + levels * (name.size() + 1) + 1);
    for (int i = 0; i < levels; ++i)
        s += '\\' + name;
    return s + ']';
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const Figures deep = readAndChange(dir.path(), section(20000, "level"));
    bench::judge(deep.seconds <= 0.5 && deep.extraKb <= 64 * 1024 && deep.after <= deep.before + 64,
                 "hive of %lld bytes with a key 20,000 levels deep, read and changed: %.3f s, %ld kB more at the "
                 "peak, rewritten to %lld bytes (goals: at most 0.5 s, 65536 kB, %lld bytes)",
                 qlonglong(deep.before), deep.seconds, deep.extraKb, qlonglong(deep.after),
                 qlonglong(deep.before + 64));

    const Figures widest = readAndChange(dir.path(), section(512, QByteArray(255, 'n')));
    bench::judge(widest.after <= widest.before + 64,
                 "hive of %lld bytes with a key 512 levels of 255 characters deep, read and changed: %.3f s, "
                 "rewritten to %lld bytes (goal: at most %lld bytes)",
                 qlonglong(widest.before), widest.seconds, qlonglong(widest.after), qlonglong(widest.before + 64));
    return bench::verdict("deep hive");
}
