/*
 * Keeps, checks and removes the password hash of a database file, held as one row in a table of
 * its own. storePassword derives a hash from a new salt and replaces the row; passwordMatches
 * derives again with the stored salt and round count and compares the results. Both go through
 * derive, so they compute the hash in the same way.
 */
#include "platform/db/password.h"

#include "platform/db/db_error.h"
#include "platform/db/sqlite_error.h"
#include "platform/db/statement.h"

#include "platform/crypto/pbkdf2.h"

#include <sqlite3.h>

namespace platform::db {

namespace {
const QString kTable = QStringLiteral("MSysAccessKey");
// Fewer rounds than the access passwords': both programs check this hash at every open of the
// file, many times a minute. The count is stored with the hash, so changing it keeps files readable.
constexpr int kRounds = 120000;

// An empty result becomes an exception, so it is never stored or compared as a hash.
QByteArray derive(const QString& password, const QByteArray& salt, int rounds)
{
    const QByteArray out = platform::pbkdf2_sha256(password, salt, rounds);
    if (out.isEmpty())
        throw DbError(Condition::Other, QStringLiteral("The password hash could not be computed."));
    return out;
}

bool tableExists(sqlite3* db)
{
    Statement st(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    st.bind(1, kTable);
    return st.step();
}
}  // namespace

bool fileHasPassword(sqlite3* db)
{
    if (!tableExists(db))
        return false;
    Statement st(db, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(kTable));
    // count(*) yields a row even for an empty table, so the result of step() is not needed. An
    // empty table counts as no password, as in passwordMatches.
    st.step();
    return sqlite3_column_int(st.get(), 0) > 0;
}

bool passwordMatches(sqlite3* db, const QString& password)
{
    if (!tableExists(db))
        return true;
    Statement st(db, QStringLiteral("SELECT salt, hash, rounds FROM \"%1\" LIMIT 1").arg(kTable));
    if (!st.step())
        return true;
    const auto blob = [&](int c) {
        // The length is passed because the bytes may contain zeros.
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st.get(), c)),
                          sqlite3_column_bytes(st.get(), c));
    };
    const QByteArray salt = blob(0), hash = blob(1);
    const int rounds = sqlite3_column_int(st.get(), 2);
    // A row with an unusable round count or a hash of the wrong length matches no password.
    if (rounds <= 0 || hash.size() != platform::kPbkdf2KeyBytes)
        return false;
    return platform::pbkdf2_keys_equal(derive(password, salt, rounds), hash);
}

void storePassword(sqlite3* db, const QString& password)
{
    auto run = [&](const QString& sql) {
        Statement st(db, sql);
        st.step();
    };
    if (password.isEmpty()) {
        run(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(kTable));
        return;
    }
    // Salt and hash are made before the table is touched: if either fails, the old password stays.
    const QByteArray salt = platform::pbkdf2_salt();
    if (salt.isEmpty())
        throw DbError(Condition::Other, QStringLiteral("No random numbers for the password salt."));
    const QByteArray hash = derive(password, salt, kRounds);
    run(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (salt BLOB, hash BLOB, rounds INTEGER)").arg(kTable));
    // Leaves a single row, which passwordMatches relies on when it reads one without an order.
    run(QStringLiteral("DELETE FROM \"%1\"").arg(kTable));
    Statement ins(db, QStringLiteral("INSERT INTO \"%1\" (salt, hash, rounds) VALUES (?1, ?2, ?3)").arg(kTable));
    ins.bind(1, salt);
    ins.bind(2, hash);
    ins.bind(3, kRounds);
    ins.step();
}

}  // namespace platform::db
