#include "common/file_procs.h"

#include "platform/folders/data_modes.h"
#include "platform/folders/saved_file.h"
#include "platform/seams/wait.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {
QByteArray native(const QString& p) { return QFile::encodeName(p); }
bool endsWithSeparator(const QString& p) { return p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\')); }
}

bool isfile(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0;
}

bool isdir(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makedir(QString& path)
{
    if (path.isEmpty())
        return false;
    if (path.size() > 2 && endsWithSeparator(path))
        path.chop(1);
    if (!platform::folders::makeDataFolder(path))
        return false;  // an existing folder is a failure too
    platform::do_events();
    return isdir(path);
}

bool cankill(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(native(path).constData()) == 0;
}

bool cancopy(const QString& source, const QString& target)
{
    if (isfile(source)) {
        // A failed copy never leaves a half-written target behind. The copy is a file of the
        // target's folder (a database copied into a data folder): its mode is that folder's, not
        // the source's.
        platform::folders::copyToFile(source, target, platform::folders::fileModeIn(QFileInfo(target).absolutePath()));
        platform::do_events();
    }
    return isfile(target);
}

bool canmove(const QString& source, const QString& target)
{
    if (isfile(source)) {
        // rename() replaces an existing target in one step, so the target is never missing.
        if (::rename(native(source).constData(), native(target).constData()) != 0 && errno == EXDEV) {
            if (cancopy(source, target))
                cankill(source);
        }
        platform::do_events();
    }
    return isfile(target);
}

void sleep_ms(long ms) { platform::sleep_ms(ms); }

void wait_seconds(float seconds)
{
    platform::do_events();
    platform::sleep_ms(std::lround(double(seconds) * 1000.0));
    platform::do_events();
}

}  // namespace common
