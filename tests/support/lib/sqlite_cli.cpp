/*
 * Runs the sqlite3 program as a child process and turns its output into lines. Both functions go
 * through run and differ in how the SQL travels: sqliteRows passes it as an argument, sqliteScript
 * through standard input.
 */
#include "tests/support/lib/sqlite_cli.h"
#include "tests/support/lib/system_tools.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace twtest {

namespace {

// sqlite3's output for these options; an error, a failed run or one that did not end fails the test.
QString run(const QStringList& options, const QString& path, const QStringList& tail, const QByteArray& input)
{
    QProcess p;
    p.start(systemTool(QStringLiteral("sqlite3")),
            QStringList{QStringLiteral("-cmd"), QStringLiteral(".timeout 20000")} + options + QStringList{path} + tail);
    p.write(input);
    // Gives sqlite3 the end of its input; without it a script run would wait for more until the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << "sqlite3 did not finish on " << path.toStdString();
        return {};
    }
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Text on standard error counts as a failure even when the exit code is 0.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !err.isEmpty())
        ADD_FAILURE() << "sqlite3: " << err.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

QStringList sqliteRows(const QString& path, const QString& sql)
{
    return run({QStringLiteral("-separator"), QStringLiteral("|")}, path, {sql}, {}).split(u'\n', Qt::SkipEmptyParts);
}

QStringList sqliteScript(const QString& path, const QString& script)
{
    QString out = run({QStringLiteral("-batch"), QStringLiteral("-bail"), QStringLiteral("-nullvalue"),
                       QStringLiteral("<null>"), QStringLiteral("-separator"), QStringLiteral("|")},
                      path, {}, script.toUtf8());
    // Drops just the newline that ends the last row: "a\n\n" gives "a" and one empty line.
    if (out.endsWith(u'\n'))
        out.chop(1);
    return out.isEmpty() ? QStringList() : out.split(u'\n');
}

}  // namespace twtest
