#include "twp/core/send_page.h"

#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/core/db_access.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/intake/intake_row.h"

#include <QFileInfo>

namespace TWNet {

namespace {

// The start-up queues a command-line message before it loads the settings; the interval then
// comes from the file itself, so the first attempt is due at once as intended.
int retry_interval(twdb::Database& db)
{
    if (settings_store().get(QStringLiteral("connector"), QStringLiteral("retry_interval")).isValid())
        return get_setting_long(QStringLiteral("connector"), QStringLiteral("retry_interval"));
    const QVariant v = db.scalar(QStringLiteral("select tw_value from tw_settings where tw_category = 'connector' "
                                                "and tw_name = 'retry_interval'"));
    return v.toString().trimmed().toInt();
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

    return tw::trapped(QStringLiteral("Procedure: SendPage"), [&] {
        open_database();
        twdb::Database& db = global_db();
        mainwin::IntakeRowWriter writer(db, [&db] { return draw_unique(db); }, retry_interval(db));
        const std::optional<QString> carrier = writer.lookup(m.recipient);
        tw::do_events();
        if (!carrier) {
            close_database();
            return false;
        }
        writer.write_known({m.recipient, m.sender, m.text}, *carrier);
        tw::do_events();
        close_database();
        return true;
    });
}

}  // namespace TWNet
