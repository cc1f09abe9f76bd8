#include "twp/core/startup.h"

#include "common/data_folders.h"
#include "common/file_procs.h"
#include "common/port_paths.h"
#include "platform/db/database.h"
#include "platform/folders/folders.h"
#include "platform/process/named_lock.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/access_passwords.h"
#include "twp/core/db_access.h"
#include "twp/core/error_handler.h"
#include "twp/core/integration.h"
#include "twp/core/preset_store.h"
#include "twp/core/send_page.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/schema/global_layout.h"

#include <QDir>
#include <QFile>
#include <optional>

namespace core {

namespace {

const QString kMain = QStringLiteral("Procedure: main");
const QString kLocalSwitch = QStringLiteral("/localdb");
const QString kMinimizedSwitch = QStringLiteral("/minimized");

// The lock that makes this the one running main program for the data folders in use.
platform::proc::NamedLock& instanceLock()
{
    static platform::proc::NamedLock lock(QStringLiteral("twp"));
    return lock;
}

QString withSlash(const QString& p) { return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/'); }

// Whether the start can bring this database up: its settings table holds an older layout's number
// (300 or later) in its one row, or it has the settings rows of the later layouts.
bool upgradable(const QString& path)
{
    try {
        auto db = platform::db::Database::open(path, {}, platform::db::Database::Journal::AsFound);
        if (!db->hasTable(QStringLiteral("tw_settings")))
            return false;
        bool older = false, rows = false;
        for (const platform::db::FieldInfo& f : db->fields(QStringLiteral("tw_settings"))) {
            older = older || f.name.compare(QLatin1String("tw_dbversion"), Qt::CaseInsensitive) == 0;
            rows = rows || f.name.compare(QLatin1String("tw_value"), Qt::CaseInsensitive) == 0;
        }
        if (!older)
            return rows;
        auto rs = db->query(QStringLiteral("SELECT tw_dbversion FROM tw_settings"));
        return !rs.eof() && rs.number(QStringLiteral("tw_dbversion")) >= 300;
    } catch (const platform::TwError&) {
        return false;
    }
}

// The older product's database copied in as the global database, converted when it is a Jet file.
// Only a database the start can bring up stays: a file of another layout (the older product's own
// single-carrier files), or a Jet file that cannot be converted, would end this start and every
// later one with an error, so it is removed again and the start goes on with a new database.
bool take_over(const QString& older)
{
    const QString target = global_db_path();
    const QString kept = target + QStringLiteral(".jet");
    const bool keptBefore = common::isfile(kept);
    if (!common::cancopy(older, target))
        return false;
    const auto convert = upgrade_steps().convert_taken_over_database;
    if ((!convert || convert()) && upgradable(target))
        return true;
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(target + QLatin1String(suffix));
    if (!keptBefore)
        QFile::remove(kept);
    return false;
}

// Layout probe: the older layouts keep their version in a column of tw_settings.
void upgradeOlderLayouts()
{
    // Only a missing column means the current layout; a locked or unreadable file is an error
    // like any other of the start (retried or fatal), never taken for a current database.
    const std::optional<qint64> probed = platform::trapped(kMain, []() -> std::optional<qint64> {
        try {
            auto rs = global_db().query(QStringLiteral("SELECT tw_dbversion FROM tw_settings"));
            // An old settings table without its row: the first step stops on the missing row
            // with its own message, the file unchanged.
            return rs.eof() ? qint64(300) : rs.number(QStringLiteral("tw_dbversion"));
        } catch (const platform::db::DbError& e) {
            if (e.condition() == platform::db::Condition::MissingField)
                return std::nullopt;
            throw;
        }
    });
    if (!probed)
        return;
    const qint64 old = *probed;
    if (old < 300) {
        platform::msgbox(QStringLiteral("The existing database is too old to upgrade."), platform::Buttons::Ok,
                         QStringLiteral("Can't Upgrade Database"));
        // Nothing after this could work on such a file: the program ends here.
        platform::end_program(1);
    }
    const UpgradeSteps& u = upgrade_steps();
    if (old < 301 && u.convert300to301)
        u.convert300to301();
    if (old < 302 && u.convert301to302)
        u.convert301to302();
    if (old < 500 && u.convert302to500)
        u.convert302to500();
}

}  // namespace

UpgradeSteps& upgrade_steps()
{
    static UpgradeSteps steps;
    return steps;
}

CommandLine parse_command_line(const QStringList& arguments)
{
    CommandLine c;
    QString line = arguments.join(QLatin1Char(' '));
    // Switches are found case-sensitively anywhere in the line, and every occurrence goes.
    if (line.contains(kLocalSwitch)) {
        c.localdb = true;
        line.remove(kLocalSwitch);
    }
    if (line.contains(kMinimizedSwitch)) {
        c.minimized = true;
        line.remove(kMinimizedSwitch);
    }
    c.message = line.trimmed();
    return c;
}

void choose_folders(bool local)
{
    State& s = state();
    s.app_folder = withSlash(platform::folders::programDir());
    s.local_db_mode = local;
    const common::DataFolders f = common::make_data_folders(s.app_folder, local);
    s.user_db_folder = f.user_db_folder;
    s.global_db_folder = f.global_db_folder;
}

namespace {

// One main program per set of data folders: a second start ends, saying so unless minimised.
void claim_instance(bool minimized)
{
    const platform::proc::LockResult instance = instanceLock().acquire();
    if (instance == platform::proc::LockResult::Failed) {
        // No copy runs, but the lock cannot be taken (a runtime folder another user made, one open
        // to others): starting anyway would let a second copy in, so the start ends, and says why
        // even when minimised, as nothing else would.
        QString why = instanceLock().problem();
        if (why.isEmpty())
            why = QStringLiteral("Its lock file cannot be made.");
        platform::msgbox(
            QStringLiteral("Tidewell Pro cannot start. ") + why
                + QStringLiteral(" Remove the folder, or have its owner remove it, and start Tidewell Pro again."),
            platform::Buttons::Ok, QStringLiteral("Runtime Folder Refused"), platform::Icon::Critical);
        platform::end_program(1);
    }
    if (instance != platform::proc::LockResult::Acquired) {
        if (!minimized)
            platform::msgbox(QStringLiteral("Another copy of Tidewell Pro is already running.  Quitting..."),
                             platform::Buttons::Ok, QStringLiteral("Duplicate Application"));
        platform::end_program(0);
    }
}

// A first start (no global database yet) takes the database file shipped in the program folder,
// or offers the older product's.
void take_first_database()
{
    const State& s = state();
    if (!common::isfile(global_db_path()) && common::isfile(s.app_folder + QStringLiteral("twp.mdb"))) {
        if (common::cancopy(s.app_folder + QStringLiteral("twp.mdb"), global_db_path()))
            platform::msgbox(
                QStringLiteral("Tidewell Pro database file copied from program folder to new data folder: ")
                    + s.global_db_folder,
                platform::Buttons::Ok, QStringLiteral("Database Copied"));
    } else if (!common::isfile(global_db_path()) && common::isfile(older_product_database())) {
        // The older single-carrier product's database is offered once, at the first start; taken
        // over, it is converted and upgraded like any database of an older layout.
        if (platform::msgbox(
                QStringLiteral("An copy of Tidewell 32 was found on your system.  Do you want to import the "
                               "settings from the Tidewell 32 database into this version of Tidewell Pro?"),
                platform::Buttons::YesNo, QStringLiteral("Import From Tidewell 32"))
            == platform::Answer::Yes) {
            if (take_over(older_product_database()))
                platform::msgbox(QStringLiteral("The Tidewell 32 information was successfully imported"),
                                 platform::Buttons::Ok, QStringLiteral("Import Successful"));
            else
                platform::msgbox(QStringLiteral("The Tidewell 32 information was NOT able to be imported"),
                                 platform::Buttons::Ok, QStringLiteral("Import Failed"));
        }
    }
}

}  // namespace

void main(const QStringList& arguments, StartupHost& host)
{
    install_error_handler();
    common::install_registry_port_paths();
    State& s = state();

    // Registry values, switches, folders.
    get_reg_values();
    const CommandLine cmd = parse_command_line(arguments);
    choose_folders(cmd.localdb || s.local_db_registry);
    s.start_minimized = cmd.minimized;

    // A command-line message is queued before the second-instance test, so a second start with
    // a message hands it to the running program and ends quietly.
    if (!cmd.message.isEmpty()) {
        if (!SendPage(cmd.message))
            platform::end_program(2);
        s.start_minimized = true;
    }

    claim_instance(s.start_minimized);
    platform::do_events();
    take_first_database();

    // A Windows installation's database is converted before anything opens it.
    if (upgrade_steps().convert_jet_database)
        upgrade_steps().convert_jet_database();

    // A creation, compaction or copy killed half-way left its file behind (as large as the
    // database); one that another program still builds is held, and stays.
    platform::db::Database::removeLeftovers(s.global_db_folder);
    platform::db::Database::removeLeftovers(s.user_db_folder);

    // Both databases opened (created), an older layout brought up. Both stay as they were
    // until the layout is known to be current (settle_databases below).
    open_database();
    open_user_database();
    upgradeOlderLayouts();
    close_user_database();  // from here on it is open only for each piece of work

    // Settings, the last two upgrade steps, the layout check.
    with_databases([](const OpenDatabases& dbs) { load_settings(dbs); });
    const int version = get_setting_long(QStringLiteral("database"), QStringLiteral("version"));
    if (version < 501 && upgrade_steps().convert500to501)
        upgrade_steps().convert500to501();
    if (version < 502 && upgrade_steps().convert501to502)
        upgrade_steps().convert501to502();
    if (get_setting_long(QStringLiteral("database"), QStringLiteral("version")) != schema::kLayoutVersion) {
        platform::msgbox(
            QStringLiteral(
                "Tidewell Pro cannot start. This version of Tidewell Pro does not match the database version."),
            platform::Buttons::Ok, QStringLiteral("Version Mismatch"));
        // Nothing is saved into a database of another layout.
        close_database();
        host.unload_main_window();
        platform::end_program(1);
    }
    platform::trapped(kMain, [] { settle_databases(); });

    // The start password.
    with_databases([](const OpenDatabases& dbs) { load_passwords(settings_store(), password_state(), dbs); });
    if (is_password_set(password_state(), AccessPassword::User)) {
        host.load_main_window();
        const bool ok = check_start_password(password_state(),
                                             [&](const QString& prompt) { return host.ask_password(prompt); });
        if (!ok)
            platform::end_program(1);
    }

    // Compaction every eleventh start.
    long rebuild = get_setting_long(QStringLiteral("database"), QStringLiteral("rebuild_index")) + 1;
    put_setting(QStringLiteral("database"), QStringLiteral("rebuild_index"), qint32(rebuild));
    if (rebuild > 10) {
        put_setting(QStringLiteral("database"), QStringLiteral("rebuild_index"), qint32(0));
        compact_databases([&](const QString& text, const std::function<void()>& step) { host.run_shown(text, step); });
        close_user_database();
    }

    // The start-up mark, fresh numbers for unsent work, carriers' retries reset.
    s.startup_mark = get_unique();
    platform::trapped(kMain, [] {
        platform::db::Database& db = global_db();
        platform::db::Transaction tx(db);
        auto rs = db.query(QStringLiteral("select tw_message_id from tw_messages where (tw_sent = false)"));
        for (; !rs.eof(); rs.moveNext())
            db.execute(QStringLiteral("update tw_messages set tw_transaction = ? where tw_message_id = ?"),
                       {qint64(draw_unique(db)), rs.value(QStringLiteral("tw_message_id"))});
        db.execute(QStringLiteral("update tw_carriers set tw_retries = 0"));
        tx.commit();
    });
    platform::do_events();

    // Presets and the quick buttons, then the settings written back.
    host.load_main_window();
    load_presets();
    QStringList captions;
    for (int i = 1; i <= 5; ++i)
        captions << preset_table()[i][1];
    host.caption_quick_buttons(captions);
    with_databases([](const OpenDatabases& dbs) { save_settings(dbs); });

    // Lists, integration values, heartbeat, window.
    host.show_users();
    UpdateIntegrationSettings(host.main_window_handle());
    s.first_tick = true;
    host.start_heartbeat(100);
    host.show_main_window();
}

}  // namespace core
