#pragma once
// Another program's database, opened for one run: always a private copy in a temporary folder
// (a Jet file converted into it through mdbtools), removed when the run ends, so nothing of the
// other program's file is ever changed by opening it. The folder is held while the run lasts:
// one a killed program left goes when the next run begins.
#include "platform/db/jet_converter.h"

#include <QString>
#include <memory>

namespace platform::db {
class Database;
}

namespace exchange {

class OutsideDatabase {
public:
    // Raises platform::db::JetToolsMissing (a Jet file without the tools) or a DbError / file error.
    explicit OutsideDatabase(const QString& path, const platform::db::JetTools& tools = {});
    ~OutsideDatabase();
    platform::db::Database& db() { return *m_db; }

private:
    // The copy's folder, the owner's alone, removed with what is in it when the run ends.
    struct Folder {
        Folder();
        ~Folder();
        Folder(const Folder&) = delete;
        Folder& operator=(const Folder&) = delete;
        QString path;
        int held = -1;
    };
    Folder m_dir;
    std::unique_ptr<platform::db::Database> m_db;
};

// The text a window shows when the tools are missing.
QString jet_tools_missing_text();

// Called in the handler of an import that failed (catch (...)): the outcome the window shows, its
// title and message set, for the tools missing or an error (its text after lead). Any other
// exception goes on.
void describe_failed_import(QString& title, QString& message, const QString& lead);
template <class Outcome> Outcome failed_import(const QString& lead)
{
    Outcome out;
    describe_failed_import(out.title, out.message, lead);
    return out;
}

}  // namespace exchange
