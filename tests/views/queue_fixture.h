#pragma once
// The fixture queue (queue_fixture.sql) in a new global database, loaded with the sqlite3 program
// as another program would write it.
#include "platform/db/database.h"

#include <QTemporaryDir>
#include <memory>

namespace viewstest {

inline constexpr long kMark = 1000;  // the fixture run's start-up mark

class QueueFixture {
public:
    QueueFixture();
    QString path() const { return m_dir.path() + QStringLiteral("/twp.mdb"); }
    platform::db::Database& db() { return *m_db; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<platform::db::Database> m_db;
};

}  // namespace viewstest
