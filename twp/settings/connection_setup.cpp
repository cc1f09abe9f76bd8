/*
 * Carries the modem settings between the settings store and the texts of the edit boxes. load
 * fills the texts, port_of decides whether a port text is acceptable, and apply corrects the other
 * three texts, checks the port and only then stores all four.
 */
#include "twp/settings/connection_setup.h"

#include "common/modcomm.h"
#include "platform/seams/prompt.h"
#include "twp/core/settings_store.h"

namespace settings {

const TextRule kDialPrefixRule = TextRule::cut_to(40);
const TextRule kRetriesRule = TextRule::between(0, 32000);
const TextRule kRetryIntervalRule = TextRule::between(1, 32000);

const QString kBadPortText = QStringLiteral("The Modem Port must be a whole number from 0 to 64.");
const QString kBadPortTitle = QStringLiteral("Invalid Modem Port");

namespace {
const QString kConnector = QStringLiteral("connector");
}

QStringList port_entries()
{
    QStringList out;
    for (int i = 0; i <= 16; ++i)
        out << QString::number(i);
    return out;
}

std::optional<int> port_of(const QString& text)
{
    const QString t = text.trimmed();
    // Two characters are enough for 64 and keep toInt far from overflow; "064" is refused for its
    // length.
    if (t.isEmpty() || t.size() > 2)
        return std::nullopt;
    // Only ASCII digits pass, so "-1" and "+5" are refused.
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int n = t.toInt();
    if (n > common::modCOMM::PortCount)
        return std::nullopt;
    return n;
}

QString port_device(const QString& text)
{
    const std::optional<int> n = port_of(text);
    // Port 0 is valid but stands for no modem, so it has no device either.
    if (!n || *n == 0)
        return {};
    return common::modCOMM::PortPath(*n);
}

ConnectionSetup ConnectionSetup::load()
{
    ConnectionSetup c;
    c.dial_prefix = core::get_setting_text(kConnector, QStringLiteral("dial_prefix"));
    c.port = QString::number(core::get_setting_long(kConnector, QStringLiteral("port")));
    c.retries = QString::number(core::get_setting_long(kConnector, QStringLiteral("retries")));
    c.retry_interval = QString::number(core::get_setting_long(kConnector, QStringLiteral("retry_interval")));
    return c;
}

bool ConnectionSetup::apply()
{
    // These corrections come before the port check, so they stay in the members even when the port
    // is refused.
    dial_prefix = hold_to_rule(dial_prefix, kDialPrefixRule);
    retries = hold_to_rule(retries, kRetriesRule);
    retry_interval = hold_to_rule(retry_interval, kRetryIntervalRule);
    const std::optional<int> n = port_of(port);
    if (!n) {
        platform::msgbox(kBadPortText, platform::Buttons::Ok, kBadPortTitle, platform::Icon::Warning);
        return false;
    }
    // Stores the parsed number, not the typed text: " 05 " becomes "5".
    core::put_setting(kConnector, QStringLiteral("port"), QString::number(*n));
    core::put_setting(kConnector, QStringLiteral("dial_prefix"), dial_prefix);
    core::put_setting(kConnector, QStringLiteral("retries"), retries.trimmed());
    core::put_setting(kConnector, QStringLiteral("retry_interval"), retry_interval.trimmed());
    return true;
}

}  // namespace settings
