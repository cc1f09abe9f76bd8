#pragma once
// Reading the machine root of the registry store as both programs' start-ups do.
#include <QString>
#include <QVariant>
#include <optional>

namespace TWNet {

// The value under HKEY_LOCAL_MACHINE: a QString for a text value, a qint32 for a number value, an
// invalid QVariant when the key or the value is missing (or has another type).
QVariant reg_read_machine(const QString& key, const QString& name);

// A registry value read as a truth value: a number is true when it is not 0; a text "True" or
// "False" (any case, blanks around allowed) or a text that is a number. nullopt when it cannot be
// read as one (the caller keeps what it had), also for a missing value.
std::optional<bool> reg_value_as_bool(const QVariant& value);

}  // namespace TWNet
