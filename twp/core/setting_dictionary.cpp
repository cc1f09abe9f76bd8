/*
 * Finds settings through a hash from lower-cased name to vector position, while the vector alone
 * keeps spelling and order.
 */
#include "twp/core/setting_dictionary.h"

namespace core {

QVariant SettingDictionary::value(const QString& name) const
{
    const auto it = m_index.constFind(key(name));
    return it == m_index.constEnd() ? QVariant() : m_entries[size_t(*it)].value;
}

void SettingDictionary::set(const QString& name, const QVariant& value)
{
    const QString k = key(name);
    const auto it = m_index.constFind(k);
    if (it != m_index.constEnd()) {
        m_entries[size_t(*it)].value = value;
        return;
    }
    // The size is read before the push, so it is the new entry's position: 0 for the first name.
    m_index.insert(k, int(m_entries.size()));
    m_entries.push_back({name, value});
}

void SettingDictionary::clear()
{
    m_entries.clear();
    m_index.clear();
}

}  // namespace core
