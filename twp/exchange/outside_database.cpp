#include "twp/exchange/outside_database.h"

#include "platform/db/database.h"
#include "platform/folders/saved_file.h"
#include "platform/seams/tw_error.h"

namespace exchange {

OutsideDatabase::OutsideDatabase(const QString& path, const platform::db::JetTools& tools)
{
    const QString copy = m_dir.path() + QStringLiteral("/outside.db");
    if (platform::db::isJetFile(path)) {
        platform::db::convertJetFile(path, copy, tools);
    } else if (!platform::folders::copyToFile(path, copy, platform::folders::kUserFileMode)) {
        throw platform::TwError(platform::err::PathFileAccess,
                                QStringLiteral("The database %1 cannot be read.").arg(path));
    }
    m_db = platform::db::Database::open(copy, {}, platform::db::Database::Journal::AsFound);
}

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
        throw;
    } catch (const platform::db::JetToolsMissing&) {
        message = jet_tools_missing_text();
    } catch (const platform::TwError& e) {
        message = lead + e.description();
    }
}

}  // namespace exchange
