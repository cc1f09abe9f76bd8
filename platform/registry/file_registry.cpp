/*
 * Turns each registry call into a hive path and a call on the HiveFile of that root, which does
 * the locking, parsing and rewriting. Reads go through find() and copy their answer out of the
 * tree, because a node lasts only until the next call on that hive. Single changes travel as a
 * batch of one, by the same route as apply().
 */
#include "platform/registry/file_registry.h"

#include "platform/folders/folders.h"

#include <QDir>

namespace platform::reg {

FileRegistry::FileRegistry(QString machineFile, QString userFile)
    : m_machineFile(std::move(machineFile)), m_userFile(std::move(userFile))
{
}

QString FileRegistry::defaultHivePath(Root root)
{
    const bool machine = root == Root::LocalMachine;
    const QString file = machine ? QStringLiteral("machine.reg") : QStringLiteral("user.reg");
    // With TWP_REGISTRY set to "/tmp/reg/", cleanPath drops the last slash and the machine hive is
    // "/tmp/reg/machine.reg".
    const QString over = qEnvironmentVariable("TWP_REGISTRY");
    if (!over.isEmpty())
        return QDir::cleanPath(over) + QLatin1Char('/') + file;
    const QString base = machine ? platform::folders::commonAppData() : platform::folders::userAppData();
    return base + QStringLiteral("/Corvane/registry/") + file;
}

QString FileRegistry::hivePath(Root root) const
{
    // Decided per root: an empty path falls back to the default for that root alone.
    const QString& fixed = root == Root::LocalMachine ? m_machineFile : m_userFile;
    return fixed.isEmpty() ? defaultHivePath(root) : fixed;
}

const KeyNode* FileRegistry::find(Root root, const QString& key)
{
    // A missing file reads as an empty tree; nullptr means an unreadable one, which callers see as
    // a missing key unless they ask problem().
    const KeyNode* top = hive(root).read(hivePath(root));
    return top ? top->find(splitKeyPath(key)) : nullptr;
}

Value FileRegistry::readValue(Root root, const QString& key, const QString& name)
{
    const KeyNode* k = find(root, key);
    const Value* v = k ? k->value(name) : nullptr;
    return v ? *v : Value{};
}

bool FileRegistry::keyExists(Root root, const QString& key) { return find(root, key) != nullptr; }

QStringList FileRegistry::subkeys(Root root, const QString& key)
{
    QStringList out;
    if (const KeyNode* k = find(root, key))
        for (const KeyNode* c : k->children())
            out << c->name();
    return out;
}

std::vector<NamedValue> FileRegistry::values(Root root, const QString& key)
{
    const KeyNode* k = find(root, key);
    return k ? k->values() : std::vector<NamedValue>{};
}

std::vector<Status> FileRegistry::apply(Root root, const Batch& batch)
{
    // HiveFile::apply would make the folder and take the locks even for no changes.
    if (batch.empty())
        return {};
    return hive(root).apply(hivePath(root), batch);
}

// front() relies on one status per change, failures included, so the batch must not be empty.
Status FileRegistry::applyOne(Root root, const Batch& batch) { return hive(root).apply(hivePath(root), batch).front(); }

Status FileRegistry::writeText(Root root, const QString& key, const QString& name, const QString& text)
{
    return applyOne(root, Batch().writeText(key, name, text));
}

Status FileRegistry::writeDword(Root root, const QString& key, const QString& name, quint32 value)
{
    return applyOne(root, Batch().writeDword(key, name, value));
}

Status FileRegistry::deleteValue(Root root, const QString& key, const QString& name)
{
    return applyOne(root, Batch().deleteValue(key, name));
}

Status FileRegistry::createKey(Root root, const QString& key) { return applyOne(root, Batch().createKey(key)); }

Status FileRegistry::deleteKey(Root root, const QString& key) { return applyOne(root, Batch().deleteKey(key)); }

namespace {
FileRegistry g_files;
Registry* g_registry = &g_files;
}  // namespace

Registry& registry() { return *g_registry; }
// Null restores the file store. The pointer is not owned: r must outlive its use here.
void setRegistry(Registry* r) { g_registry = r ? r : &g_files; }

}  // namespace platform::reg
