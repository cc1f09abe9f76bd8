/*
 * Moves the General Setup values between the settings store and the texts and ticks of a window.
 * load turns stored numbers into texts, and apply holds the texts to their rules before it puts
 * anything back. Ticks travel as -1 for on and 0 for off, the log level as its position in one
 * fixed list that both directions share.
 */
#include "twp/settings/general_setup.h"

#include "twp/core/settings_store.h"

namespace settings {

const TextRule kSenderRule = TextRule::cut_to(80);
const TextRule kLogLengthRule = TextRule::at_least(0);
const TextRule kPurgeRule = TextRule::at_least(1);

namespace {
const QString kConnector = QStringLiteral("connector");
const QString kLogging = QStringLiteral("logging");
const QString kDisplay = QStringLiteral("display");
const QString kDatabase = QStringLiteral("database");
}  // namespace

const QStringList& logging_level_entries()
{
    static const QStringList entries{QStringLiteral("Summary"), QStringLiteral("Detail"), QStringLiteral("Debug")};
    return entries;
}

QString logging_level_text(int level)
{
    // at() needs a position inside the list, hence the range test first. Level 1 gives "Detail", 3
    // an empty text.
    return level >= 0 && level < logging_level_entries().size() ? logging_level_entries().at(level) : QString();
}

int logging_level_of(const QString& text) { return int(logging_level_entries().indexOf(text)); }

GeneralSetup GeneralSetup::load()
{
    GeneralSetup g;
    g.sender = core::get_setting_text(kConnector, QStringLiteral("sender"));
    g.sender_email = core::get_setting_text(kConnector, QStringLiteral("sender_email"));
    g.spell_check = core::get_setting_long(kDisplay, QStringLiteral("spell_check")) == -1;
    g.log_length = QString::number(core::get_setting_long(kLogging, QStringLiteral("length")));
    // Just -1 counts as ticked: a stored 1 shows as off.
    g.archive_log = stored_flag(kLogging, QStringLiteral("archive")) == -1;
    g.purge_after = QString::number(core::get_setting_long(kDatabase, QStringLiteral("purge_after")));
    g.log_level = logging_level_text(core::get_setting_long(kLogging, QStringLiteral("level")));
    return g;
}

void GeneralSetup::apply()
{
    // The rules run before the puts so that the store gets the held texts. The cut counts blanks
    // that the later trim removes: 90 characters starting with 5 blanks are cut to 80 and stored
    // as 75, if no blank ends them.
    sender = hold_to_rule(sender, kSenderRule);
    sender_email = hold_to_rule(sender_email, kSenderRule);
    log_length = hold_to_rule(log_length, kLogLengthRule);
    purge_after = hold_to_rule(purge_after, kPurgeRule);

    core::put_setting(kConnector, QStringLiteral("sender"), sender.trimmed());
    core::put_setting(kConnector, QStringLiteral("sender_email"), sender_email.trimmed());
    core::put_setting(kDisplay, QStringLiteral("spell_check"), spell_check ? -1 : 0);
    core::put_setting(kLogging, QStringLiteral("length"), log_length);
    core::put_setting(kLogging, QStringLiteral("archive"), archive_log ? -1 : 0);
    core::put_setting(kLogging, QStringLiteral("level"), logging_level_of(log_level));
    core::put_setting(kDatabase, QStringLiteral("purge_after"), purge_after);
}

}  // namespace settings
