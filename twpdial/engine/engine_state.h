#pragma once
// The engine module's state: what start-up sets once and the poll timer, the dispatcher and the
// senders read (folders, the open databases, the configured serial port, the daily-work date).
// One object for the program's life; tests reset it.
#include "common/version_info.h"
#include "platform/db/database.h"
#include "twpdial/engine/sender.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace twpdial::mdlRHSched {

struct State {
    QString app_folder;  // the program's folder, with a trailing "/"; the current folder
    QString user_db_folder;  // with a trailing "/"
    QString global_db_folder;  // with a trailing "/": the global database, the log, the templates
    QString db_password;  // from the registry, blanks trimmed; empty when none
    bool local_db_registry = false;

    std::unique_ptr<platform::db::Database> global_db;  // open from start-up to the end
    std::unique_ptr<platform::db::Database> user_db;  // open only while the settings load

    // connector.port as the last tick read it; 0: no serial port configured (the modem kinds
    // are not called). A setting outside 0..64 leaves it 0 and is kept in bad_port_setting.
    long comm_port = 0;
    QString bad_port_setting;

    std::optional<QDate> last_daily_run;  // none at start, so the first tick does the daily work

    QString tap_digits;  // the digits of the TAP checksum
    common::VersionInfo version_info{common::VersionInfo::OnFailure::Continue};
};

State& state();
// Closes the databases and clears everything (tests).
void reset_state();

inline bool global_db_open() { return state().global_db != nullptr; }
inline bool user_db_open() { return state().user_db != nullptr; }
// The open global database; raises error 91 (object not set) when it is not open.
platform::db::Database& global_db();

// The names of the socket states 0..9, for the TCP procedures' log lines.
const QStringList& winsock_state_names();

}  // namespace twpdial::mdlRHSched

namespace twpdial::frmRHSched {

// The values the dispatcher sets for the senders and the port state the poll timer keeps.
twpdial::PassContext& pass();

}  // namespace twpdial::frmRHSched
