/*
 * Builds the list of (category, name, value) rows that take the place of the single wide settings
 * row. Values come from the old columns, the older version's interface options, the modem marker
 * and fixed defaults. Small converters bring each old value into text form and differ in what they
 * do with Null: numbers turn it into an empty text, copied texts and passwords leave it Null.
 * Nothing is written to a database here; the caller inserts the rows.
 */
#include "twp/upgrade/settings_rows.h"

#include "common/setting_values.h"
#include "twp/core/access_passwords.h"
#include "twp/core/password_hash.h"

#include <cmath>

namespace upgrade {

namespace {

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A set flag is written as -1, not 1; the level rows further down use the same two texts.
QString flagText(bool set) { return set ? QStringLiteral("-1") : QStringLiteral("0"); }

QVariant numberText(const QVariant& v)
{
    if (isNull(v))
        return QString();
    // A Bool is caught before the number reading, because its toString is "true" or "false" and
    // not a number.
    if (v.typeId() == QMetaType::Bool)
        return flagText(v.toBool());
    // Fractions go to the nearest whole number, halves to the even one in the default rounding
    // mode: 2.5 gives 2 and 3.5 gives 4.
    const double d = common::read_number_lenient(v.toString());
    return QString::number(std::llrint(d));
}

QVariant copied(const QVariant& v)
{
    // Null stays Null here, unlike in numberText, so an unset column can still be told from an
    // empty text.
    if (isNull(v))
        return {};
    return v.toString();
}

QVariant password(const QVariant& v)
{
    if (isNull(v))
        return {};
    const QString stored = v.toString();
    // An empty password stays empty instead of becoming the hash of an empty text, and a value
    // that is a hash already is kept, since hashing it again would stop the real password from
    // matching.
    if (stored.isEmpty() || core::is_password_hash(stored))
        return stored;
    // What is left is in the old encoded form: it is decoded first, so that the hash is made of
    // the password itself.
    return core::hash_password(core::decode_password(stored));
}

}  // namespace

QString sender_email(const QString& sender, const QString& domain)
{
    // A sender that holds an @ is taken as a whole address and the domain is ignored; otherwise "
    // desk " loses its blanks and gets @ and the domain behind it.
    if (sender.contains(QLatin1Char('@')))
        return sender.trimmed();
    return sender.trimmed() + QLatin1Char('@') + domain;
}

std::vector<SettingsRow> layout500_settings_rows(const OldSettings& old, const OlderOptions& o, bool modemDebugMarker)
{
    const QString domain = isNull(old.domain) ? QString() : old.domain.toString();
    // rebuild_index, the two DNS addresses and subject_delimiter do not depend on the input. The
    // logging level is 2 when the marker is there and 1 when not. The sender row keeps the blanks
    // as read, while sender_email is trimmed.
    std::vector<SettingsRow> rows{
        {"database", "version", QStringLiteral("500")},
        {"database", "purge_after", numberText(old.purgeAfter)},
        {"database", "rebuild_index", QStringLiteral("0")},
        {"connector", "retries", numberText(old.retries)},
        {"connector", "retry_interval", numberText(old.retryInterval)},
        {"connector", "dial_prefix", copied(old.dialPrefix)},
        {"connector", "port", copied(old.port)},
        {"connector", "dns1", QStringLiteral("0.0.0.0")},
        {"connector", "dns2", QStringLiteral("0.0.0.0")},
        {"connector", "sender", o.sender},
        {"connector", "sender_email", sender_email(o.sender, domain)},
        {"connector", "subject_delimiter", QString()},
        {"logging", "level", modemDebugMarker ? QStringLiteral("2") : QStringLiteral("1")},
        {"logging", "archive", numberText(old.archiveLogs)},
        {"logging", "length", numberText(old.logLength)},
        {"security", "admin_password", password(old.adminPassword)},
        {"security", "super_password", password(old.superPassword)},
        {"security", "user_password", password(old.userPassword)},
        {"display", "extra1_label", copied(old.extra1Label)},
        {"display", "extra2_label", copied(old.extra2Label)},
        {"display", "spell_check", flagText(o.spellCheck)},
        {"display", "clear_on_send", flagText(o.clearOnSend)},
        {"display", "warning_popup", flagText(o.warningPopup)},
        {"display", "small_font", flagText(o.smallFont)},
        {"display", "max_msg_length", QString::number(o.maxMsgLength)},
        {"display", "remove_presets", flagText(o.removePresets)},
        {"display", "remove_options", flagText(o.removeOptions)},
        {"display", "remove_logs", flagText(o.removeLogs)},
        {"display", "remove_reports", flagText(o.removeReports)},
        {"display", "group_label_after", flagText(o.groupLabelAfter)},
        {"display", "minimize_to_taskbar", flagText(o.minimizeToTaskbar)},
        {"display", "connection_monitor_visible", flagText(o.connectionMonitorVisible)},
    };
    // Options shared by all users, then window places and sort orders kept per user.
    static const char* const shared[] = {"user_presets",
                                         "user_sender",
                                         "user_sender_email",
                                         "user_spell_check",
                                         "user_clear_on_send",
                                         "user_warning_popup",
                                         "user_small_font",
                                         "user_group_label_after",
                                         "user_minimize_to_taskbar",
                                         "user_remove_presets",
                                         "user_remove_options",
                                         "user_remove_logs",
                                         "user_remove_reports"};
    static const char* const perUser[] = {"user_send_form_top",
                                          "user_send_form_left",
                                          "user_send_form_width",
                                          "user_send_form_height",
                                          "user_connection_monitor_scroll",
                                          "user_connection_monitor_top",
                                          "user_connection_monitor_left",
                                          "user_connection_monitor_width",
                                          "user_connection_monitor_height",
                                          "user_sched_sort_order",
                                          "user_pend_sort_order",
                                          "user_sent_sort_order",
                                          "user_bad_sort_order",
                                          "user_preset_sort_order",
                                          "user_sched_top",
                                          "user_sched_left",
                                          "user_sched_width",
                                          "user_sched_height",
                                          "user_pend_top",
                                          "user_pend_left",
                                          "user_pend_width",
                                          "user_pend_height",
                                          "user_sent_top",
                                          "user_sent_left",
                                          "user_sent_width",
                                          "user_sent_height",
                                          "user_bad_top",
                                          "user_bad_left",
                                          "user_bad_width",
                                          "user_bad_height",
                                          "user_activity_top",
                                          "user_activity_left",
                                          "user_activity_width",
                                          "user_activity_height"};
    // These 13 names get 0 and the 34 of the second list get -1, the texts flagText gives for off
    // and on. With the 32 rows above the result has 79. A new name belongs in one list alone,
    // since nothing here removes duplicates.
    for (const char* n : shared)
        rows.push_back({QStringLiteral("level"), QString::fromLatin1(n), QStringLiteral("0")});
    for (const char* n : perUser)
        rows.push_back({QStringLiteral("level"), QString::fromLatin1(n), QStringLiteral("-1")});
    return rows;
}

}  // namespace upgrade
