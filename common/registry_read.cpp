/*
 * Fetches machine-wide registry values as variants and reads such variants as truth values,
 * reporting failure through the return value.
 */
#include "common/registry_read.h"

#include "common/setting_values.h"
#include "platform/registry/registry.h"

namespace TWNet {

QVariant reg_read_machine(const QString& key, const QString& name)
{
    const twreg::Value v = twreg::registry().readValue(twreg::Root::LocalMachine, key, name);
    if (v.isText())
        return v.text;
    if (v.isDword())
        return QVariant(v.asInt());
    return {};
}

std::optional<bool> reg_value_as_bool(const QVariant& value)
{
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        return value.toLongLong() != 0;
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // The whole text must form a number: "0.5" is true, "0.0" is false, and "yes" or a blank text
    // gives nullopt.
    double d = 0;
    if (read_number_strict(text, &d))
        return d != 0;
    return std::nullopt;
}

}  // namespace TWNet
