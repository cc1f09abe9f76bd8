/*
 * Looks up executables in the folders of PATH and the system folders, and words the reason for a
 * skip from those it can't find.
 */
#include "tests/support/lib/system_tools.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace twtest {

QString systemTool(const QString& name)
{
    // A path that is not executable gives an empty result, so it counts as missing.
    if (name.contains(QLatin1Char('/')))
        return QFileInfo(name).isExecutable() ? name : QString();
    QStringList folders = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& system : {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
        if (!folders.contains(system))
            folders << system;
    return QStandardPaths::findExecutable(name, folders);
}

QString missingTools(const QStringList& names)
{
    QStringList missing;
    for (const QString& name : names)
        if (systemTool(name).isEmpty())
            missing << name;
    if (missing.isEmpty())
        return {};
    // Two missing names read "openssl, sqlite3 are not installed".
    return missing.join(QStringLiteral(", ")) + (missing.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are"))
        + QStringLiteral(" not installed (scripts/setup installs the tools the tests use)");
}

}  // namespace twtest
