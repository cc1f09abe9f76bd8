#pragma once
// One hive in memory: a tree of keys. Key and value names compare without regard to case and keep
// the spelling they were first given; subkeys list in name order, values in the order they were
// first written.
#include "platform/registry/reg_value.h"

#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace twreg {

class KeyNode {
public:
    explicit KeyNode(QString name = {}) : m_name(std::move(name)) {}

    const QString& name() const { return m_name; }

    const Value* value(const QString& name) const;
    void setValue(const QString& name, const Value& v);
    bool removeValue(const QString& name);
    const std::vector<NamedValue>& values() const { return m_values; }

    KeyNode* child(const QString& name);
    const KeyNode* child(const QString& name) const;
    KeyNode& ensureChild(const QString& name);
    bool removeChild(const QString& name);
    // In name order (without regard to case).
    std::vector<const KeyNode*> children() const;

    // Along a path of names from this key; nullptr when a level is missing.
    KeyNode* find(const QStringList& path);
    const KeyNode* find(const QStringList& path) const;
    // Along a path, creating missing levels.
    KeyNode& ensure(const QStringList& path);

private:
    QString m_name;
    std::vector<NamedValue> m_values;
    std::map<QString, std::unique_ptr<KeyNode>> m_children;  // by case-folded name
};

// A key path ("SOFTWARE\Corvane\Transfer") split into its names; empty levels (doubled, leading or
// trailing backslashes) are dropped. The empty path is the root.
QStringList splitKeyPath(const QString& path);

// Whether a key name can be stored: not empty, no backslash, no line break or zero character.
bool isValidKeyName(const QString& name);

}  // namespace twreg
