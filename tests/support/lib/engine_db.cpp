/*
 * Creates the engine's two databases, writes rows into them with parameter queries, and reads the
 * engine's log back as plain messages. The row helpers work on a database the caller has opened,
 * while the log helpers take a folder and read the file afresh at each call. Times left open in a
 * message come from the platform clock, whereas waiting for the log is bounded by a timeout.
 */
#include "tests/support/lib/engine_db.h"

#include "common/log_file.h"
#include "tests/support/lib/program_run.h"
#include "twp/schema/global_layout.h"

#include "platform/text/ansi_text.h"
#include "platform/seams/clock.h"

#include <QFile>
#include <algorithm>

namespace twtest {

namespace {

QString withSlash(const QString& f) { return f.endsWith(u'/') ? f : f + u'/'; }

// An invalid time is stored as Null.
QVariant nullable(const QDateTime& t) { return t.isValid() ? QVariant(t) : QVariant(); }

}  // namespace

QStringList logMessages(const QString& folder)
{
    QFile f(common::findLogFile(folder));
    // A log that cannot be opened gives an empty list, so waitForLog() can begin before the engine
    // has created the file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    // The cut is after the first pair of blanks: "09:00:00  Started" gives "Started", and later
    // double blanks stay in the message.
    for (const QString& line : platform::from_ansi(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.mid(line.indexOf(QStringLiteral("  ")) + 2);
    return out;
}

bool waitForLog(const QString& folder, const std::function<bool(const QStringList&)>& wanted, int timeoutMs)
{
    return waitFor([&] { return wanted(logMessages(folder)); }, timeoutMs);
}

bool waitForLogLine(const QString& folder, const QString& start, int timeoutMs)
{
    return waitForLog(
        folder,
        [&](const QStringList& lines) {
            return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); });
        },
        timeoutMs);
}

std::vector<platform::db::TableDef> engineGlobalTables() { return schema::globalTables(); }
std::vector<platform::db::TableDef> engineUserTables() { return schema::userTables(); }

void createEngineDatabases(const QString& globalFolder, const QString& userFolder, const QVariant& version)
{
    platform::db::Database::create(
        withSlash(globalFolder) + QStringLiteral("twp.mdb"), engineGlobalTables(), [&](platform::db::Database& db) {
            // As a new database has it: the counter row the unique numbers come from.
            db.execute(QStringLiteral("INSERT INTO tw_counters (tw_unique) VALUES (0)"));
            // The row is written while the database is being created; an invalid version leaves
            // the setting out altogether.
            if (version.isValid())
                setSetting(db, QStringLiteral("database"), QStringLiteral("version"), version);
        });
    platform::db::Database::create(withSlash(userFolder) + QStringLiteral("twp.mdb"), engineUserTables());
}

void setSetting(platform::db::Database& db, const QString& category, const QString& name, const QVariant& value)
{
    // Deleting first leaves one row for the category and name, so setting a value twice replaces
    // it.
    deleteSetting(db, category, name);
    // Values are stored as text, 502 as "502"; an invalid one keeps its row with Null as the
    // value.
    db.execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Text; "
                              "INSERT INTO tw_settings (tw_category, tw_name, tw_value) VALUES ([1], [2], [3])"),
               {category, name, value.isValid() ? QVariant(value.toString()) : QVariant()});
}

void deleteSetting(platform::db::Database& db, const QString& category, const QString& name)
{
    db.execute(QStringLiteral("PARAMETERS [1] Text, [2] Text; "
                              "DELETE FROM tw_settings WHERE tw_category = [1] AND tw_name = [2]"),
               {category, name});
}

void addCarrier(platform::db::Database& db, const QString& name, const QVariant& dialType, const QVariant& priority)
{
    // The dial type and priority are variants so that a test can also store Null; the phone number
    // is the same for each carrier.
    db.execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Long; "
                              "INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_priority, tw_phone_number) "
                              "VALUES ([1], [2], [3], '5551234')"),
               {name, dialType, priority});
}

qint64 addMessage(platform::db::Database& db, const MessageRow& m)
{
    // Read once, so both default times rest on the same moment: at noon today the request is noon
    // today and the last try noon a year ago. A clock set by the test decides them.
    const QDateTime now = platform::clock().now();
    db.execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Text, [4] Long, [5] DateTime, [6] DateTime, "
                              "[7] Bit, [8] Bit, [9] Bit; "
                              "INSERT INTO tw_messages (tw_recipient, tw_carrier, tw_message, tw_priority, "
                              "tw_date_time_requested, tw_last_try, tw_sent, tw_error, tw_scheduled, tw_retries) "
                              "VALUES ([1], [2], [3], [4], [5], [6], [7], [8], [9], 0)"),
               {m.recipient, m.carrier, m.message, m.priority, m.requested.isValid() ? m.requested : now,
                nullable(m.lastTry.isValid() ? m.lastTry : now.addYears(-1)), m.sent, m.error, m.scheduled});
    // Taken right after the insert on the same database object, before another insert can change
    // it.
    return db.lastInsertId();
}

qint64 countMessages(platform::db::Database& db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM tw_messages")).toLongLong();
}

}  // namespace twtest
