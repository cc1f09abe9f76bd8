/*
 * Opens another program's database by working on a copy. A held temporary folder is made first,
 * the file is converted or copied into it, and only that copy is opened; the destructors undo this
 * in reverse. The remaining functions turn the exception of a failed import into text for the
 * user.
 */
#include "twp/exchange/outside_database.h"

#include "platform/db/database.h"
#include "platform/folders/data_modes.h"
#include "platform/folders/saved_file.h"
#include "platform/seams/tw_error.h"

#include <QDir>
#include <unistd.h>

namespace exchange {

OutsideDatabase::Folder::Folder()
{
    const QString beside = QDir::tempPath() + QStringLiteral("/twp-outside");
    platform::folders::removeLeftovers(QDir::tempPath(), QStringLiteral("twp-outside"));
    path = platform::folders::createHeldFolder(beside, "copy", held);
}

OutsideDatabase::Folder::~Folder()
{
    // The contents go while the folder is still held; once the descriptor is closed, another run
    // could take the folder for a leftover.
    if (!path.isEmpty())
        QDir(path).removeRecursively();
    if (held >= 0)
        ::close(held);
}

OutsideDatabase::OutsideDatabase(const QString& path, const platform::db::JetTools& tools)
{
    if (m_dir.path.isEmpty())
        throw platform::TwError(
            platform::err::PathFileAccess,
            QStringLiteral("No folder for a copy of %1 can be made in %2.").arg(path, QDir::tempPath()));
    const QString copy = m_dir.path + QStringLiteral("/outside.db");
    if (platform::db::isJetFile(path)) {
        platform::db::convertJetFile(path, copy, tools);
    } else if (!platform::folders::copyToFile(path, copy, platform::folders::kUserFileMode)) {
        throw platform::TwError(platform::err::PathFileAccess,
                                QStringLiteral("The database %1 cannot be read.").arg(path));
    }
    m_db = platform::db::Database::open(copy, {}, platform::db::Database::Journal::AsFound);
}

// Closes the copy before m_dir removes the folder it lies in.
OutsideDatabase::~OutsideDatabase() { m_db.reset(); }

QString jet_tools_missing_text()
{
    return QStringLiteral("Reading a database of the Windows programs needs the programs of the Debian package %1: "
                          "install it (apt install %1) and try again.")
        .arg(QLatin1String(platform::db::kJetToolsPackage));
}

void describe_failed_import(QString& title, QString& message, const QString& lead)
{
    title = QStringLiteral("Error Importing");
    try {
        // Rethrows the exception being handled to sort it by type; with none in flight, this would
        // end the program.
        throw;
    } catch (const platform::db::JetToolsMissing&) {
        message = jet_tools_missing_text();
    } catch (const platform::TwError& e) {
        message = lead + e.description();
    }
}

}  // namespace exchange
