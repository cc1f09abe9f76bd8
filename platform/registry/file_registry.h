#pragma once
// The registry store in files: one REGEDIT4 text file per root (see reg_format.h),
//   machine.reg  HKEY_LOCAL_MACHINE    user.reg  HKEY_CURRENT_USER
// in the folder $TWP_REGISTRY when it is set, otherwise machine.reg in
// <all-users application data>/Corvane/registry and user.reg in
// <user application data>/Corvane/registry.
//
// Programs share the files under the lock protocol of hive_file.h (a lock file beside each hive,
// machine.reg.lock and user.reg.lock, and rename over the hive), so that writers never lose each
// other's changes and readers never see half a file. A batch of changes is one rewrite. A change
// that leaves the content as it was does not rewrite the file. Files are made mode 0600 (the
// machine hive holds the database password), 0660 in a shared folder; a rewrite keeps the group
// the hive had. Reading never creates a file or a folder, and parses
// a hive again only when the file changed.
#include "platform/registry/hive_file.h"
#include "platform/registry/registry.h"

namespace platform::reg {

class FileRegistry : public Registry {
public:
    // The hive files of the environment, looked up afresh at every call.
    FileRegistry() = default;
    // Fixed hive files.
    FileRegistry(QString machineFile, QString userFile);

    QString hivePath(Root root) const;
    static QString defaultHivePath(Root root);

    Value readValue(Root root, const QString& key, const QString& name) override;
    bool keyExists(Root root, const QString& key) override;
    QStringList subkeys(Root root, const QString& key) override;
    std::vector<NamedValue> values(Root root, const QString& key) override;

    Status writeText(Root root, const QString& key, const QString& name, const QString& text) override;
    Status writeDword(Root root, const QString& key, const QString& name, quint32 value) override;
    Status deleteValue(Root root, const QString& key, const QString& name) override;
    Status createKey(Root root, const QString& key) override;
    Status deleteKey(Root root, const QString& key) override;

    std::vector<Status> apply(Root root, const Batch& batch) override;
    QString problem(Root root) override { return hive(root).problem(); }
    QString refusedKeys(Root root) override { return hive(root).tooDeep(); }

private:
    // The key as the hive holds it now; nullptr when it is missing or the hive cannot be read.
    const KeyNode* find(Root root, const QString& key);
    Status applyOne(Root root, const Batch& batch);
    HiveFile& hive(Root root) { return root == Root::LocalMachine ? m_machine : m_user; }

    QString m_machineFile;
    QString m_userFile;
    HiveFile m_machine{Root::LocalMachine};
    HiveFile m_user{Root::CurrentUser};
};

}  // namespace platform::reg
