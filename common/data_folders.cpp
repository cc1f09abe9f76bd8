/*
 * Builds the two database folder paths one level at a time, creating each level before the next is
 * appended below it. Local mode puts both folders directly under the program's folder; otherwise
 * the same three-level chain is built under two application-data roots. Paths stay without a
 * trailing separator while they grow and get one only at the end, through withSlash.
 */
#include "common/data_folders.h"

#include "platform/folders/data_modes.h"
#include "platform/folders/folders.h"

#include <QDir>

namespace common {

namespace {

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Appends one level below base, creating it; base has no trailing separator.
QString level(const QString& base, const QString& name)
{
    const QString path = base + QLatin1Char('/') + name;
    platform::folders::makeDataFolder(path);
    return path;
}

QString versionFolderBelow(const QString& root)
{
    // The application-data folder itself is created when missing, as the shell's lookup does.
    platform::folders::makeDataPath(root);
    QString path = level(root, QStringLiteral("Corvane"));
    path = level(path, QStringLiteral("Tidewell Pro"));
    path = level(path, QStringLiteral("5.0"));
    return withSlash(path);
}

}  // namespace

DataFolders make_data_folders(const QString& appFolder, bool localMode)
{
    DataFolders f;
    if (localMode) {
        QString base = appFolder;
        // level adds its own separator, so all trailing ones go first: "/opt/app//" becomes
        // "/opt/app". The size test keeps a lone "/" from being emptied.
        while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
            base.chop(1);
        f.user_db_folder = withSlash(level(base, QStringLiteral("UserDB")));
        f.global_db_folder = withSlash(level(base, QStringLiteral("GlobalDB")));
        return f;
    }
    f.user_db_folder = versionFolderBelow(platform::folders::userAppData());
    f.global_db_folder = versionFolderBelow(platform::folders::commonAppData());
    return f;
}

bool has_localdb_switch(const QStringList& arguments)
{
    // "/localdb" holds no blank, so a match always lies within one argument and never spans two.
    return arguments.join(QLatin1Char(' ')).contains(QLatin1String("/localdb"), Qt::CaseSensitive);
}

}  // namespace common
