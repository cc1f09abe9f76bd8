#pragma once
// The messages that were queued while their sources may still stand: for each registry message,
// the subkey's name and a digest of its To, From and Message; for each drop file, its path and a
// digest of the file. They are kept in a hidden table of the database that the rows go to (one
// table per intake path), written in the transaction of the rows, so that a message queued just
// before a kill is known as queued when its source is found again.
#include <QByteArray>
#include <QHash>
#include <QString>

namespace platform::db {
class Database;
}

namespace intake {

class TakenMessages {
public:
    // The registry messages' table, or another intake path's (a name that starts with "MSys").
    explicit TakenMessages(platform::db::Database& db, QString table = kRegistryTable)
        : m_db(db), m_table(std::move(table))
    {
    }

    static inline const QString kRegistryTable = QStringLiteral("MSysTakenMessages");
    static inline const QString kDropFileTable = QStringLiteral("MSysTakenFiles");

    // Source name (a subkey's, case-folded; a file's path bytes, percent-encoded) -> digest;
    // empty when nothing is recorded. Names hold no line break.
    QHash<QString, QByteArray> load();
    // Replaces the records (inside the caller's transaction when there is one).
    void save(const QHash<QString, QByteArray>& taken);

    static QByteArray digest(const QString& to, const QString& from, const QString& message);

private:
    platform::db::Database& m_db;
    QString m_table;
};

}  // namespace intake
