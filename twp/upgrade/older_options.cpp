/*
 * Reads the older program's options through a function that returns raw registry values, so
 * interpreting a value stays apart from fetching it. The value Here picks the hive once, and the
 * remaining reads go to that one. Three converters make text, flags and 32-bit numbers out of the
 * raw values; a missing value gives empty text, false or 0 and is not an error.
 */
#include "twp/upgrade/older_options.h"

#include "common/setting_values.h"
#include "platform/registry/registry.h"

#include <limits>

namespace upgrade {

namespace {
const QString kKey = QStringLiteral("SOFTWARE\\Corvane\\TidewellPro");
const QString kWindowKey = QStringLiteral("SOFTWARE\\Corvane\\TidewellPro\\Window");
}  // namespace

QString read_text(const QVariant& raw)
{
    if (!raw.isValid())
        return {};
    if (raw.typeId() == QMetaType::QString)
        return raw.toString();
    // A raw value that is not text is a whole number, so a dword 5 becomes "5".
    return QString::number(raw.toLongLong());
}

bool read_flag(const QVariant& raw)
{
    // A dword is no flag here, whatever its number: only the text "true" sets one.
    if (!raw.isValid() || raw.typeId() != QMetaType::QString)
        return false;
    return raw.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

std::int32_t read_number(const QVariant& raw)
{
    if (!raw.isValid())
        return 0;
    if (raw.typeId() != QMetaType::QString)
        return std::int32_t(raw.toLongLong());
    // The limits are tested on the double, before the conversion to 32 bits: "3000000000" gives
    // 2147483647, while "2.5" passes both tests and is rounded to 2.
    const double n = common::read_number_lenient(raw.toString());
    if (n >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (n <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return common::round_to_long(n);
}

OlderOptions read_older_options(const RegistryReader& read)
{
    // Looked up under the current user alone. If the value is missing there, read_flag gives false
    // and the machine's key is used throughout.
    const bool user = read_flag(read(true, kKey, QStringLiteral("Here")));
    auto value = [&](const QString& name) { return read(user, kKey, name); };
    OlderOptions o;
    o.sender = read_text(value(QStringLiteral("Sender")));
    o.spellCheck = read_flag(value(QStringLiteral("SpellCheck")));
    o.clearOnSend = read_flag(value(QStringLiteral("ClearOnSend")));
    o.warningPopup = read_flag(value(QStringLiteral("WarningPopup")));
    o.smallFont = read_flag(value(QStringLiteral("SmallFont")));
    o.maxMsgLength = read_number(value(QStringLiteral("MaxMsgLength")));
    o.removePresets = read_flag(value(QStringLiteral("RemovePresets")));
    o.removeOptions = read_flag(value(QStringLiteral("RemoveOptions")));
    o.removeLogs = read_flag(value(QStringLiteral("RemoveLogs")));
    o.removeReports = read_flag(value(QStringLiteral("RemoveReports")));
    o.groupLabelAfter = read_flag(value(QStringLiteral("GroupLabelAfter")));
    o.minimizeToTaskbar = read_flag(value(QStringLiteral("MinimizeToTaskBar")));
    o.connectionMonitorVisible = read_flag(read(user, kWindowKey, QStringLiteral("CMVisible")));
    o.presetFile = read_text(value(QStringLiteral("PresetFile"))).trimmed();
    return o;
}

RegistryReader registry_store_reader()
{
    return [](bool currentUser, const QString& key, const QString& name) -> QVariant {
        const platform::reg::Value v = platform::reg::registry().readValue(
            currentUser ? platform::reg::Root::CurrentUser : platform::reg::Root::LocalMachine, key, name);
        // Types other than text and dword come back invalid, which the converters treat like a
        // missing value.
        if (v.isText())
            return v.text;
        if (v.isDword())
            return v.asInt();
        return {};
    };
}

}  // namespace upgrade
