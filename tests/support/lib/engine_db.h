#pragma once
// Databases of the real layout without the default rows of a new installation, and small helpers
// to fill them, for engine tests that set up exactly the rows they need.
#include "platform/db/database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace twtest {

std::vector<platform::db::TableDef> engineGlobalTables();  // the global layout
std::vector<platform::db::TableDef> engineUserTables();  // the user layout

// Creates both databases (no password) in the folders (each with or without a trailing "/").
// The global one gets database.version = version unless version is invalid.
void createEngineDatabases(const QString& globalFolder, const QString& userFolder, const QVariant& version = 502);

// The messages of the engine's log in folder (TWP.log, in any letter case), without their time
// stamps.
QStringList logMessages(const QString& folder);
// Waits (bounded, on the real clock) until the messages of that log are as `wanted` takes them;
// whether they came. The engine is another process that writes when its turn comes, and holds its
// lines back during a pass until the pass waits or ends: a line the monitor has shown, or one a
// window of the main program is to read, may not be in the file yet.
bool waitForLog(const QString& folder, const std::function<bool(const QStringList&)>& wanted, int timeoutMs = 60000);
// The same for a message that starts with `start`.
bool waitForLogLine(const QString& folder, const QString& start, int timeoutMs = 60000);

void setSetting(platform::db::Database& db, const QString& category, const QString& name, const QVariant& value);
void deleteSetting(platform::db::Database& db, const QString& category, const QString& name);

void addCarrier(platform::db::Database& db, const QString& name, const QVariant& dialType, const QVariant& priority);

struct MessageRow {
    QString recipient = QStringLiteral("someone");
    QString carrier;
    QString message = QStringLiteral("hello");
    QVariant priority;  // Null by default
    QDateTime requested;  // now when invalid
    QDateTime lastTry;  // a year back when invalid
    bool sent = false;
    bool error = false;
    bool scheduled = true;
};
// Returns the new row's tw_message_id.
qint64 addMessage(platform::db::Database& db, const MessageRow& m);
qint64 countMessages(platform::db::Database& db);

}  // namespace twtest
