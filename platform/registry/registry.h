#pragma once
// The registry store both programs and other programs on the machine share: keys with text and
// number values under two roots, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER. Key paths are given
// below the root ("SOFTWARE\Corvane\Transfer"); key and value names compare without regard to case.
//
// A value is written only into a key that exists (NotFound otherwise): keys are made with
// createKey, which also makes the levels above. deleteKey takes the key's subkeys with it.
//
// Many changes to one hive go together as a Batch: the file store makes them under one lock with one
// rewrite of the file, so that other programs see all of them or none.
//
// The programs reach the store through registry(); tests may install another.
#include "platform/registry/reg_value.h"

#include <QStringList>
#include <vector>

namespace platform::reg {

// Changes to one hive, made in order by Registry::apply. Each answers as the call of the same name.
class Batch {
public:
    enum class Op { CreateKey, DeleteKey, WriteValue, DeleteValue };
    struct Change {
        Op op;
        QString key;
        QString name;
        Value value;
    };

    Batch& createKey(const QString& key) { return add({Op::CreateKey, key, {}, {}}); }
    Batch& deleteKey(const QString& key) { return add({Op::DeleteKey, key, {}, {}}); }
    Batch& writeText(const QString& key, const QString& name, const QString& text)
    {
        return add({Op::WriteValue, key, name, Value::ofText(text)});
    }
    Batch& writeDword(const QString& key, const QString& name, quint32 value)
    {
        return add({Op::WriteValue, key, name, Value::ofDword(value)});
    }
    Batch& deleteValue(const QString& key, const QString& name) { return add({Op::DeleteValue, key, name, {}}); }

    const std::vector<Change>& changes() const { return m_changes; }
    bool empty() const { return m_changes.empty(); }
    size_t size() const { return m_changes.size(); }

private:
    Batch& add(Change c)
    {
        m_changes.push_back(std::move(c));
        return *this;
    }
    std::vector<Change> m_changes;
};

class Registry {
public:
    virtual ~Registry() = default;

    // Missing when the key or the value is missing, or the store cannot be read.
    virtual Value readValue(Root root, const QString& key, const QString& name) = 0;
    virtual bool keyExists(Root root, const QString& key) = 0;
    // The names of the direct subkeys, in name order (without regard to case).
    virtual QStringList subkeys(Root root, const QString& key) = 0;
    // The values of a key in the order they were first written; empty for a missing key.
    virtual std::vector<NamedValue> values(Root root, const QString& key) = 0;

    virtual Status writeText(Root root, const QString& key, const QString& name, const QString& text) = 0;
    virtual Status writeDword(Root root, const QString& key, const QString& name, quint32 value) = 0;
    virtual Status deleteValue(Root root, const QString& key, const QString& name) = 0;
    // Creates the key and any missing level above it; Ok when it exists already. Failed for a key
    // more than 512 levels below the root.
    virtual Status createKey(Root root, const QString& key) = 0;
    // Deletes the key with its values and its subkeys. The root itself cannot be deleted.
    virtual Status deleteKey(Root root, const QString& key) = 0;

    // Makes the changes in order and answers one status for each. This one makes them one by one
    // through the calls above; the file store makes them all in one rewrite, and answers Failed
    // for each when the file cannot be written.
    virtual std::vector<Status> apply(Root root, const Batch& batch);

    // Why the store of that root could not be read at its last look, as a sentence naming the
    // file; empty when it was read (or there is no file yet).
    virtual QString problem(Root root)
    {
        Q_UNUSED(root);
        return {};
    }
    // The store holds a key deeper than it reads (more than 512 levels below the root), which it
    // leaves as it stands: a sentence naming the file and the key; empty when there is none.
    virtual QString refusedKeys(Root root)
    {
        Q_UNUSED(root);
        return {};
    }
};

Registry& registry();
void setRegistry(Registry* r);  // nullptr restores the file store of the environment's folders

}  // namespace platform::reg
