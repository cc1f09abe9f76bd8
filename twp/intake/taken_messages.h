#pragma once
// The registry messages that were queued while their subkeys may still stand: for each, the
// subkey's name and a digest of its To, From and Message. They are kept in a hidden table of the
// database that the rows go to, written in the transaction of the rows, so that a message queued
// just before a kill is known as queued when its subkey is found again.
#include <QByteArray>
#include <QHash>
#include <QString>

namespace twdb { class Database; }

namespace mainwin {

class TakenMessages {
public:
    explicit TakenMessages(twdb::Database& db) : m_db(db) {}

    // Subkey name (case-folded) -> digest; empty when nothing is recorded.
    QHash<QString, QByteArray> load();
    // Replaces the records (inside the caller's transaction when there is one).
    void save(const QHash<QString, QByteArray>& taken);

    static QByteArray digest(const QString& to, const QString& from, const QString& message);

private:
    twdb::Database& m_db;
};

}  // namespace mainwin
