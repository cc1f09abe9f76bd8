#include "platform/db/password.h"

#include "platform/db/db_error.h"
#include "platform/db/sqlite_error.h"
#include "platform/db/statement.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

namespace twdb {

namespace {
const QString kTable = QStringLiteral("MSysAccessKey");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kRounds = 120000;

QByteArray derive(const QString& password, const QByteArray& salt, int rounds)
{
    const QByteArray pw = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), rounds, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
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
    if (!tableExists(db)) return false;
    Statement st(db, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(kTable));
    st.step();
    return sqlite3_column_int(st.get(), 0) > 0;
}

bool passwordMatches(sqlite3* db, const QString& password)
{
    if (!tableExists(db)) return true;
    Statement st(db, QStringLiteral("SELECT salt, hash, rounds FROM \"%1\" LIMIT 1").arg(kTable));
    if (!st.step()) return true;
    const auto blob = [&](int c) {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st.get(), c)), sqlite3_column_bytes(st.get(), c));
    };
    const QByteArray salt = blob(0), hash = blob(1);
    const int rounds = sqlite3_column_int(st.get(), 2);
    if (rounds <= 0 || hash.size() != kHashBytes) return false;
    const QByteArray got = derive(password, salt, rounds);
    return CRYPTO_memcmp(got.constData(), hash.constData(), kHashBytes) == 0;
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
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw DbError(Condition::Other, QStringLiteral("No random numbers for the password salt."));
    const QByteArray hash = derive(password, salt, kRounds);
    run(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (salt BLOB, hash BLOB, rounds INTEGER)").arg(kTable));
    run(QStringLiteral("DELETE FROM \"%1\"").arg(kTable));
    Statement ins(db, QStringLiteral("INSERT INTO \"%1\" (salt, hash, rounds) VALUES (?1, ?2, ?3)").arg(kTable));
    ins.bind(1, salt);
    ins.bind(2, hash);
    ins.bind(3, kRounds);
    ins.step();
}

}  // namespace twdb
