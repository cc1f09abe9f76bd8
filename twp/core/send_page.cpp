#include "twp/core/send_page.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/core/db_access.h"
#include "twp/core/intake_row.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"

#include <QFileInfo>
#include <memory>

namespace core {

namespace {

// The start-up queues a command-line message before it loads the settings: the interval is then
// read from the files under the getters' own rules (a per-user value from the user database, the
// lenient number reading), so the first attempt is due at once as intended.
std::int32_t retry_interval(platform::db::Database& global)
{
    const QString category = QStringLiteral("connector"), name = QStringLiteral("retry_interval");
    if (settings_store().get(category, name).isValid())
        return get_setting_long(category, name);
    std::unique_ptr<platform::db::Database> user;
    if (QFileInfo::exists(user_db_path())) {
        try {
            user = platform::db::Database::open(user_db_path(), state().db_password,
                                                platform::db::Database::Journal::AsFound);
        } catch (const std::exception&) {
            // Without a readable user database the global value serves, as for a user who has none.
        }
    }
    SettingsStore store;
    store.load({global, user.get()});
    return store.getLong(category, name);
}
}

bool split_command_line_message(const QString& line, CommandLineMessage& out)
{
    const int first = line.indexOf(QLatin1Char(' '));
    if (first < 0 || first == line.size() - 1)
        return false;
    const QString rest = line.mid(first + 1);
    const int second = rest.indexOf(QLatin1Char(' '));
    if (second < 0 || second == rest.size() - 1)
        return false;
    out.recipient = line.left(first);
    out.sender = rest.left(second);
    out.text = rest.mid(second + 1);
    return true;
}

bool SendPage(const QString& commandLine)
{
    CommandLineMessage m;
    if (!split_command_line_message(commandLine, m))
        return false;
    // A first start has no directory to queue for: answering False here keeps the start-up's own
    // first-start steps (copy from the program folder, the import offer) in charge of the file.
    if (!global_db_open() && !QFileInfo::exists(global_db_path()))
        return false;

    return platform::trapped(QStringLiteral("Procedure: SendPage"), [&] {
        open_database();
        platform::db::Database& db = global_db();
        core::IntakeRowWriter writer(
            db, [&db] { return draw_unique(db); }, retry_interval(db));
        const std::optional<QString> carrier = writer.lookup(m.recipient);
        platform::do_events();
        if (!carrier) {
            close_database();
            return false;
        }
        writer.write_known({m.recipient, m.sender, m.text}, *carrier);
        platform::do_events();
        close_database();
        return true;
    });
}

}  // namespace core
