/*
 * Creates the database file, pipes the SQL script into it through the sqlite3 program, and opens
 * the tests' own connection only once that program has exited successfully.
 */
#include "queue_fixture.h"

#include "twp/schema/create_database.h"
#include "tests/support/lib/system_tools.h"

#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace viewstest {

QueueFixture::QueueFixture()
{
    schema::CreateNewGlobalDatabase(path());
    QFile script(QStringLiteral(TW_SOURCE_DIR "/tests/views/queue_fixture.sql"));
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error("fixture script missing");
    QProcess sqlite;
    // With -bail the first failing statement ends sqlite3 with a non-zero exit code, which the
    // check below needs.
    sqlite.start(twtest::systemTool(QStringLiteral("sqlite3")), {QStringLiteral("-bail"), path()});
    sqlite.write(script.readAll());
    // sqlite3 reads until end of input; left open, the wait would time out.
    sqlite.closeWriteChannel();
    if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0)
        throw std::runtime_error(("sqlite3 failed: " + sqlite.readAllStandardError()).toStdString());
    m_db = platform::db::Database::open(path());
}

}  // namespace viewstest
