/*
 * Supplies the steps that bring the databases from layout 300 up to 502 and hangs them on the
 * start's hooks. Each numbered step goes through runStep, which first has takeBackups copy the
 * databases, then runs the conversion and turns a failure into a fatal box and the end of the
 * program. The process-wide ChainState links the steps: it keeps the backups to one set per start,
 * gives the fatal box their paths, and tells the last step whether the 302 to 500 step ran before
 * it. Steps from 500 on also get the user database, through withUser.
 */
#include "twp/upgrade/upgrade_chain.h"

#include "common/file_procs.h"
#include "platform/db/database.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "platform/seams/tw_error.h"
#include "platform/seams/wait.h"
#include "twp/core/db_access.h"
#include "twp/core/settings_store.h"
#include "twp/core/startup.h"
#include "twp/core/twnet_state.h"
#include "twp/upgrade/jet_start.h"
#include "twp/upgrade/layout_steps.h"

#include <functional>

namespace upgrade {

namespace {

struct ChainState {
    bool backedUp = false;
    bool olderStepsRan = false;  // the chain began below 500 in this start
    QStringList backups;
};

ChainState& chain()
{
    // Built on first use and shared by all the steps, so it lasts for one run of the program and
    // starts afresh in the next.
    static ChainState c;
    return c;
}

// The layout the global database has now: the old column while it exists, else the setting.
int currentLayout()
{
    // A failing query is expected here: once the old column is gone, the error is swallowed and
    // the setting answers instead. An empty table takes the same way.
    try {
        platform::db::Recordset rs = core::global_db().query(QStringLiteral("SELECT tw_dbversion FROM tw_settings"));
        if (!rs.eof())
            return int(rs.number(QStringLiteral("tw_dbversion")));
    } catch (const platform::db::DbError&) {
    }
    return core::get_setting_long(QStringLiteral("database"), QStringLiteral("version"));
}

[[noreturn]] void fatal(const QString& step, int number, const QString& description)
{
    // The list holds just the copies finished so far, so a failure on the first copy shows the
    // error without naming a backup.
    platform::msgbox(fatal_text(number, description, chain().backups), platform::Buttons::Ok,
                     QStringLiteral("TWP Fatal Error - ") + step);
    platform::end_program(1);
}

// Copies both databases before the first step of this start; the user database is changed too
// (its settings are written back by the later steps, its presets exchanged).
void takeBackups(const QString& step)
{
    if (chain().backedUp)
        return;
    try {
        // Read once before copying, so both file names carry the layout the chain started from.
        const int layout = currentLayout();
        const QString global = backup_path(core::global_db_path(), layout);
        core::global_db().backupTo(global);
        chain().backups << global;
        const bool wasOpen = core::user_db_open();
        core::open_user_database();
        if (core::user_db_open()) {
            const QString user = backup_path(core::user_db_path(), layout);
            core::user_db().backupTo(user);
            chain().backups << user;
        }
        // The user database is left open or closed as it was found.
        if (!wasOpen)
            core::close_user_database();
    } catch (const platform::TwError& e) {
        fatal(step, e.number(), e.description());
    }
    // Set only after both copies are done; later steps then return at the top and cannot overwrite
    // them with a half-upgraded state.
    chain().backedUp = true;
}

void runStep(const QString& step, const std::function<void()>& body)
{
    takeBackups(step);
    try {
        // The handler order matters: an exit requested inside the step passes on untouched, a
        // TwError keeps its own number, and any other standard exception, which has none, is shown
        // as 3001.
        body();
    } catch (const platform::ProgramExit&) {
        throw;
    } catch (const platform::TwError& e) {
        fatal(step, e.number(), e.description());
    } catch (const std::exception& e) {
        fatal(step, 3001, QString::fromLocal8Bit(e.what()));
    }
    platform::do_events();
}

// Runs body with the user database open (nullptr when there is none) and closes it again.
void withUser(const std::function<void(platform::db::Database*)>& body)
{
    const bool wasOpen = core::user_db_open();
    core::open_user_database();
    // A destructor does the closing so that it also happens when body throws.
    struct Close {
        bool keep;
        ~Close()
        {
            if (!keep)
                core::close_user_database();
        }
    } close{wasOpen};
    body(core::user_db_open() ? &core::user_db() : nullptr);
}

void step300to301()
{
    runStep(QStringLiteral("convert300to301"), [] { convert300to301(core::global_db()); });
}

void step301to302()
{
    runStep(QStringLiteral("convert301to302"), [] { convert301to302(core::global_db()); });
}

void step302to500()
{
    runStep(QStringLiteral("convert302to500"), [] {
        OlderSources src;
        // The options come first because they name the preset file read next. Reading inside the
        // step means a failure here is reported like a failed conversion.
        src.options = read_older_options(registry_store_reader());
        src.presets = read_preset_file(src.options.presetFile);
        src.modemDebugMarker = common::isfile(core::state().app_folder + QStringLiteral("modem.dbg"));
        platform::do_events();
        convert302to500(core::global_db(), src);
    });
    // Reached only when the step succeeded; step501to502 passes the negated flag on to its
    // conversion.
    chain().olderStepsRan = true;
}

void step500to501()
{
    runStep(QStringLiteral("convert500to501"), [] {
        withUser(
            [](platform::db::Database* user) { convert500to501(core::global_db(), user, core::settings_store()); });
    });
}

void step501to502()
{
    runStep(QStringLiteral("convert501to502"), [] {
        withUser([](platform::db::Database* user) {
            convert501to502(core::global_db(), user, core::settings_store(), !chain().olderStepsRan);
        });
    });
}

}  // namespace

QString backup_path(const QString& databasePath, int layout)
{
    // The layout is filled into the suffix before the path is put in front, so a percent sign in
    // the path is left alone. For "a.db" and 302 this gives "a.db.v302.bak".
    return databasePath + QStringLiteral(".v%1.bak").arg(layout);
}

QString fatal_text(int number, const QString& description, const QStringList& backups)
{
    // Number 5 gives "Error # 5" and -5 gives "Error #-5", each followed by two blanks and the
    // description.
    QString text = QStringLiteral("Error #") + (number >= 0 ? QStringLiteral(" ") : QString()) + QString::number(number)
        + QStringLiteral("  ") + description;
    if (!backups.isEmpty())
        text += QStringLiteral("\n\nNothing of this step was kept. The database as it was before the upgrade is kept "
                               "at ")
            + backups.join(QStringLiteral(" and ")) + QLatin1Char('.');
    return text;
}

void install_upgrade_steps()
{
    core::UpgradeSteps& u = core::upgrade_steps();
    u.convert300to301 = &step300to301;
    u.convert301to302 = &step301to302;
    u.convert302to500 = &step302to500;
    u.convert500to501 = &step500to501;
    u.convert501to502 = &step501to502;
    // These two hooks bypass runStep, so they take no backup and show no fatal box here. The path
    // is looked up when the hook runs, not when it is installed.
    u.convert_jet_database = [] { convert_jet_database(core::global_db_path()); };
    u.convert_taken_over_database = [] { return convert_taken_over_database(core::global_db_path()); };
}

}  // namespace upgrade
