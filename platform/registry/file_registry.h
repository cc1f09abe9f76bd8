#pragma once
// The registry store in files: one REGEDIT4 text file per root (see reg_format.h),
//   machine.reg  HKEY_LOCAL_MACHINE    user.reg  HKEY_CURRENT_USER
// in the folder $TWP_REGISTRY when it is set, otherwise machine.reg in
// <all-users application data>/Corvane/registry and user.reg in
// <user application data>/Corvane/registry.
//
// Programs share the files: a change takes an exclusive flock on the file, reads it afresh, and
// replaces it by writing a temporary file beside it and renaming that over it, so that writers
// never lose each other's changes and readers never see half a file; a read takes a shared lock.
// A change that leaves the content as it was does not rewrite the file. Files are made mode 0600
// (the machine hive holds the database password). Reading never creates a file or a folder.
#include "platform/registry/reg_tree.h"
#include "platform/registry/registry.h"

#include <functional>

namespace twreg {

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

private:
    // The hive as it is now (under a shared lock); false when the file cannot be read.
    bool load(Root root, KeyNode& top) const;
    // Read, change and replace under an exclusive lock. The file is rewritten only when change
    // answers Ok and the content differs.
    Status update(Root root, const std::function<Status(KeyNode&)>& change);
    Status writeValue(Root root, const QString& key, const QString& name, const Value& v);

    QString m_machineFile;
    QString m_userFile;
};

}  // namespace twreg
