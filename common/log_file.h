#pragma once
// The delivery engine's activity log: where it lies and what its archives are called. The engine
// writes it and the main program's log viewer reads and deletes it, so both take the names from
// here.
#include <QDate>
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <optional>

namespace common {

// The engine creates the log under this name in the global database folder. Readers and the
// writer itself accept it in any letter case ("twp.log" left by an older installation is the same
// log), see findLogFile.
inline constexpr QLatin1String kLogFileName("TWP.log");

// The temporary file a trim of the log writes before it replaces the log.
inline constexpr QLatin1String kLogTrimFileName("rhelog.tmp");

// folder joined with name; folder may end with a separator or not, and may be empty (the current
// folder).
QString joinPath(const QString& folder, const QString& name);

// The path of the file in folder whose name equals name without regard to case: the exact name
// when it exists, otherwise the first match found; when there is none, the path with name as given
// (where a new file is to be created).
QString findFileNoCase(const QString& folder, const QString& name);

// findFileNoCase for several names in one folder: the folder is listed at most once, at the first
// name missing as written.
class NoCaseFolder {
public:
    explicit NoCaseFolder(QString folder) : m_folder(std::move(folder)) {}
    QString find(const QString& name);
    // The same match from the folder's listing alone, taken once (no look-up of its own): the
    // path of the file, or none when the listing holds no such file.
    std::optional<QString> findListed(const QString& name);
    const QString& folder() const { return m_folder; }

private:
    const QStringList& entries();

    QString m_folder;
    std::optional<QStringList> m_entries;
};

// findFileNoCase(folder, kLogFileName).
QString findLogFile(const QString& folder);

// The name of the archive made on day: month, day and four-digit year without leading zeros,
// joined by "-", with ".log" (5 December 2024: "12-5-2024.log").
QString archiveLogName(const QDate& day);

}  // namespace common
