/*
 * Builds log paths and finds files whatever the letter case of their names. The free functions use
 * a temporary NoCaseFolder, so each call starts without a listing, while a kept object reuses the
 * one it took. That listing is never refreshed.
 */
#include "common/log_file.h"

#include <QDir>
#include <QFileInfo>

namespace common {

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString NoCaseFolder::find(const QString& name)
{
    const QString exact = joinPath(m_folder, name);
    // The exact name is the usual case and costs one look-up; the folder is listed only when it
    // is missing (the log is opened for every line).
    if (QFileInfo::exists(exact))
        return exact;
    // Entries come sorted by name, so among several case variants the first in that order wins.
    for (const QString& entry : entries()) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return joinPath(m_folder, entry);
    }
    return exact;
}

std::optional<QString> NoCaseFolder::findListed(const QString& name)
{
    const QStringList& listed = entries();
    // An exact match is preferred over a case variant that sorts earlier.
    if (listed.contains(name))
        return joinPath(m_folder, name);
    for (const QString& entry : listed) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return joinPath(m_folder, entry);
    }
    return std::nullopt;
}

const QStringList& NoCaseFolder::entries()
{
    // The optional tells "not listed yet" from "listed and empty", so an empty folder is not read
    // again. Subfolders are left out, though find's exact look-up accepts one.
    if (!m_entries)
        m_entries = QDir(m_folder.isEmpty() ? QStringLiteral(".") : m_folder)
                        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return *m_entries;
}

QString findFileNoCase(const QString& folder, const QString& name) { return NoCaseFolder(folder).find(name); }

QString findLogFile(const QString& folder) { return findFileNoCase(folder, kLogFileName); }

QString archiveLogName(const QDate& day)
{
    return QStringLiteral("%1-%2-%3.log").arg(day.month()).arg(day.day()).arg(day.year());
}

}  // namespace common
