#pragma once
// Another program's database, opened for one run: always a private copy in a temporary folder
// (a Jet file converted into it through mdbtools), removed when the run ends, so nothing of the
// other program's file is ever changed by opening it.
#include "platform/db/jet_converter.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace twdb { class Database; }

namespace twexchange {

class OutsideDatabase {
public:
    // Raises twdb::JetToolsMissing (a Jet file without the tools) or a DbError / file error.
    explicit OutsideDatabase(const QString& path, const twdb::JetTools& tools = {});
    ~OutsideDatabase();
    twdb::Database& db() { return *m_db; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<twdb::Database> m_db;
};

// The text a window shows when the tools are missing.
QString jet_tools_missing_text();

}  // namespace twexchange
