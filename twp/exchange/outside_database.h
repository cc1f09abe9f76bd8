#pragma once
// Another program's database, opened for one run: always a private copy in a temporary folder
// (a Jet file converted into it through mdbtools), removed when the run ends, so nothing of the
// other program's file is ever changed by opening it.
#include "platform/db/jet_converter.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace platform::db { class Database; }

namespace exchange {

class OutsideDatabase {
public:
    // Raises platform::db::JetToolsMissing (a Jet file without the tools) or a DbError / file error.
    explicit OutsideDatabase(const QString& path, const platform::db::JetTools& tools = {});
    ~OutsideDatabase();
    platform::db::Database& db() { return *m_db; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<platform::db::Database> m_db;
};

// The text a window shows when the tools are missing.
QString jet_tools_missing_text();

}  // namespace exchange
