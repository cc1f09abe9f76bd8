#pragma once
// One category of settings of one database: name -> value, names compared without regard to
// case, entries kept in the order their names were first added (the order save writes them in).
#include <QHash>
#include <QString>
#include <QVariant>
#include <vector>

namespace core {

class SettingDictionary {
public:
    struct Entry {
        QString name;  // as first added: a loaded row keeps its letter case
        QVariant value;
    };

    bool contains(const QString& name) const { return m_index.contains(key(name)); }
    // The value, or an invalid QVariant (Null) when the name is missing.
    QVariant value(const QString& name) const;
    // Sets the value; a new name is appended as given, an existing one keeps its spelling.
    void set(const QString& name, const QVariant& value);
    void clear();

    const std::vector<Entry>& entries() const { return m_entries; }
    int size() const { return int(m_entries.size()); }

private:
    static QString key(const QString& name) { return name.toLower(); }

    std::vector<Entry> m_entries;
    QHash<QString, int> m_index;  // lower-case name -> position in m_entries
};

}  // namespace core
