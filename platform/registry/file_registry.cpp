#include "platform/registry/file_registry.h"

#include "platform/folders/data_modes.h"
#include "platform/folders/folders.h"
#include "platform/process/file_lock.h"
#include "platform/registry/reg_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace twreg {

namespace {

using twproc::LockKind;

bool readAll(int fd, QByteArray& out)
{
    out.clear();
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return false;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out.append(buf, n);
    }
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Writes a temporary file beside path and renames it over path; the caller holds the lock.
bool replaceFile(const QString& path, const QByteArray& data)
{
    QByteArray tmp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) {
        qWarning("registry file %s: cannot make a temporary file: %s", qPrintable(path), std::strerror(errno));
        return false;
    }
    // Owner only, or the group's in a prepared shared folder, where other users' programs write too.
    twfolders::protectFile(path, fd);
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    int e = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && ::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        ::unlink(tmp.constData());
        qWarning("registry file %s cannot be written: %s", qPrintable(path), std::strerror(e));
    }
    return ok;
}

bool validPath(const QStringList& path)
{
    for (const QString& name : path)
        if (!isValidKeyName(name))
            return false;
    return true;
}

}  // namespace

FileRegistry::FileRegistry(QString machineFile, QString userFile)
    : m_machineFile(std::move(machineFile)), m_userFile(std::move(userFile))
{
}

QString FileRegistry::defaultHivePath(Root root)
{
    const bool machine = root == Root::LocalMachine;
    const QString file = machine ? QStringLiteral("machine.reg") : QStringLiteral("user.reg");
    const QString over = qEnvironmentVariable("TWP_REGISTRY");
    if (!over.isEmpty())
        return QDir::cleanPath(over) + QLatin1Char('/') + file;
    const QString base = machine ? twfolders::commonAppData() : twfolders::userAppData();
    return base + QStringLiteral("/Corvane/registry/") + file;
}

QString FileRegistry::hivePath(Root root) const
{
    const QString& fixed = root == Root::LocalMachine ? m_machineFile : m_userFile;
    return fixed.isEmpty() ? defaultHivePath(root) : fixed;
}

bool FileRegistry::load(Root root, KeyNode& top) const
{
    const QString path = hivePath(root);
    const int fd = twproc::openLocked(path, {LockKind::Shared, true, false, false});
    if (fd < 0) {
        if (errno == ENOENT)
            return true;  // no file yet: an empty hive
        qWarning("registry file %s cannot be opened: %s", qPrintable(path), std::strerror(errno));
        return false;
    }
    QByteArray bytes;
    const bool ok = readAll(fd, bytes);
    twproc::closeLocked(fd);
    if (!ok) {
        qWarning("registry file %s cannot be read: %s", qPrintable(path), std::strerror(errno));
        return false;
    }
    top = std::move(parseHive(bytes, root).root);
    return true;
}

Status FileRegistry::update(Root root, const std::function<Status(KeyNode&)>& change)
{
    const QString path = hivePath(root);
    twfolders::makeDataPath(QFileInfo(path).absolutePath());
    const int fd = twproc::openLocked(path, {LockKind::Exclusive, true, true, true});
    if (fd < 0) {
        qWarning("registry file %s cannot be opened: %s", qPrintable(path), std::strerror(errno));
        return Status::Failed;
    }
    QByteArray before;
    if (!readAll(fd, before)) {
        qWarning("registry file %s cannot be read: %s", qPrintable(path), std::strerror(errno));
        twproc::closeLocked(fd);
        return Status::Failed;
    }
    ParsedHive hive = parseHive(before, root);
    Status st = change(hive.root);
    if (st == Status::Ok) {
        const QByteArray after = writeHive(hive.root, root);
        if (after != before) {
            if (hive.skippedLines > 0)
                qWarning("registry file %s: %d damaged lines dropped", qPrintable(path), hive.skippedLines);
            if (!replaceFile(path, after))
                st = Status::Failed;
        }
    }
    twproc::closeLocked(fd);  // only now: the next writer must read what we wrote
    return st;
}

Value FileRegistry::readValue(Root root, const QString& key, const QString& name)
{
    KeyNode top;
    if (!load(root, top))
        return {};
    const KeyNode* k = top.find(splitKeyPath(key));
    const Value* v = k ? k->value(name) : nullptr;
    return v ? *v : Value{};
}

bool FileRegistry::keyExists(Root root, const QString& key)
{
    KeyNode top;
    return load(root, top) && top.find(splitKeyPath(key)) != nullptr;
}

QStringList FileRegistry::subkeys(Root root, const QString& key)
{
    KeyNode top;
    QStringList out;
    if (!load(root, top))
        return out;
    if (const KeyNode* k = top.find(splitKeyPath(key)))
        for (const KeyNode* c : k->children())
            out << c->name();
    return out;
}

std::vector<NamedValue> FileRegistry::values(Root root, const QString& key)
{
    KeyNode top;
    if (!load(root, top))
        return {};
    const KeyNode* k = top.find(splitKeyPath(key));
    return k ? k->values() : std::vector<NamedValue>{};
}

Status FileRegistry::writeValue(Root root, const QString& key, const QString& name, const Value& v)
{
    const QStringList path = splitKeyPath(key);
    return update(root, [&](KeyNode& top) {
        KeyNode* k = top.find(path);
        if (!k)
            return Status::NotFound;
        k->setValue(name, v);
        return Status::Ok;
    });
}

Status FileRegistry::writeText(Root root, const QString& key, const QString& name, const QString& text)
{
    return writeValue(root, key, name, Value::ofText(text));
}

Status FileRegistry::writeDword(Root root, const QString& key, const QString& name, quint32 value)
{
    return writeValue(root, key, name, Value::ofDword(value));
}

Status FileRegistry::deleteValue(Root root, const QString& key, const QString& name)
{
    const QStringList path = splitKeyPath(key);
    return update(root, [&](KeyNode& top) {
        KeyNode* k = top.find(path);
        return k && k->removeValue(name) ? Status::Ok : Status::NotFound;
    });
}

Status FileRegistry::createKey(Root root, const QString& key)
{
    const QStringList path = splitKeyPath(key);
    if (!validPath(path))
        return Status::Failed;
    return update(root, [&](KeyNode& top) {
        top.ensure(path);
        return Status::Ok;
    });
}

Status FileRegistry::deleteKey(Root root, const QString& key)
{
    QStringList path = splitKeyPath(key);
    if (path.isEmpty())
        return Status::Failed;
    const QString name = path.takeLast();
    return update(root, [&](KeyNode& top) {
        KeyNode* parent = top.find(path);
        return parent && parent->removeChild(name) ? Status::Ok : Status::NotFound;
    });
}

namespace {
FileRegistry g_files;
Registry* g_registry = &g_files;
}  // namespace

Registry& registry() { return *g_registry; }
void setRegistry(Registry* r) { g_registry = r ? r : &g_files; }

}  // namespace twreg
