#include "common/loaded_module.h"

#include <QFileInfo>
#include <link.h>

namespace common::loadedmodule {
namespace {

struct Search {
    QString name;
    bool found = false;
    QString path;  // empty for the program itself, which the loader lists without a name
};

bool matches(const QString& path, const QString& name) { return path == name || QFileInfo(path).fileName() == name; }

}  // namespace

Result find(const QString& name)
{
    if (name.isEmpty())
        return {};
    // The program itself: the loader gives it no name, the kernel does.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!self.isEmpty() && matches(self, name))
        return {Lookup::Found, self};

    Search search;
    search.name = name;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            const QString path = QString::fromLocal8Bit(info->dlpi_name ? info->dlpi_name : "");
            if (path.isEmpty() || !matches(path, s->name))
                return 0;
            s->found = true;
            s->path = path;
            return 1;
        },
        &search);
    if (!search.found)
        return {};
    const QFileInfo file(search.path);
    // A module the loader made up (the vDSO) or whose file is gone has no file name to give.
    if (!file.isFile())
        return {Lookup::NoFileName, {}};
    return {Lookup::Found, file.absoluteFilePath()};
}

}  // namespace common::loadedmodule
