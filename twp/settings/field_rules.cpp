/*
 * Reads numbers out of box texts, holds texts to their rules, and wraps two calls on the settings
 * store for the windows. hold_to_rule asks numeric_value for the number behind a text before it
 * compares it with a limit.
 */
#include "twp/settings/field_rules.h"

#include "platform/seams/tw_error.h"
#include "twp/core/settings_store.h"
#include "twp/core/db_access.h"

namespace settings {

double numeric_value(const QString& text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const int start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    bool digits = false;
    // isDigit also accepts digits of other scripts, so the test below 128 keeps to 0 to 9. The
    // scan stops at an exponent: "1e5" gives 1.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok ? v : 0;
}

QString hold_to_rule(const QString& text, const TextRule& rule)
{
    QString out = text;
    if (rule.max_length > 0 && out.size() > rule.max_length)
        out.truncate(rule.max_length);
    // The limits see the text after the cut. With a minimum of 1 an empty text reads as 0 and
    // becomes "1"; with a minimum of 0 it stays empty.
    if (rule.min && numeric_value(out) < *rule.min)
        out = QString::number(*rule.min);
    if (rule.max && numeric_value(out) > *rule.max)
        out = QString::number(*rule.max);
    return out;
}

int stored_flag(const QString& category, const QString& name)
{
    try {
        return core::get_setting_flag(category, name);
    } catch (const platform::TwError&) {
        return 0;
    }
}

void save_program_settings()
{
    core::with_databases([](const core::OpenDatabases& dbs) { core::save_settings(dbs); });
}

}  // namespace settings
