/*
 * Turns a clear password into one self-describing text and checks a password against such a text.
 * Both directions go through derive(), so a new hash and a check run the same derivation. The
 * check takes its salt, iteration count and key length from the stored text, so a changed count
 * for new hashes leaves the older ones usable.
 */
#include "twp/core/password_hash.h"

#include "platform/crypto/pbkdf2.h"
#include "platform/seams/tw_error.h"

#include <QByteArray>
#include <QStringList>

namespace core {

namespace {

const QString kPrefix = QStringLiteral("pbkdf2-sha256$");
constexpr int kDefaultIterations = 600000;
// A stored count outside these bounds is taken as damage (or an attempt to make a check hang).
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

int g_iterations = 0;

// An empty key means the derivation failed; throwing here keeps it from being stored by
// hash_password() or compared by verify_password(), so both can throw.
QByteArray derive(const QString& clear, const QByteArray& salt, int iterations, int keyBytes)
{
    const QByteArray key = platform::pbkdf2_sha256(clear, salt, iterations, keyBytes);
    if (key.isEmpty())
        throw platform::TwError(platform::err::InvalidArgument, QStringLiteral("Password hashing failed"));
    return key;
}

}  // namespace

bool is_password_hash(const QString& stored) { return stored.startsWith(kPrefix); }

QString hash_password(const QString& clear)
{
    const int iterations = g_iterations > 0 ? g_iterations : kDefaultIterations;
    const QByteArray salt = platform::pbkdf2_salt();
    if (salt.isEmpty())
        throw platform::TwError(platform::err::InvalidArgument, QStringLiteral("No random salt available"));
    const QByteArray key = derive(clear, salt, iterations, platform::kPbkdf2KeyBytes);
    return kPrefix + QString::number(iterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64())
        + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool verify_password(const QString& clear, const QString& stored)
{
    if (!is_password_hash(stored))
        return false;
    // The base64 alphabet has no '$', so a well-formed text splits into exactly three parts:
    // count, salt and key.
    const QStringList parts = stored.mid(kPrefix.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations)
        return false;
    const auto decode = [](const QString& text, QByteArray* out) {
        // Qt's default decoding skips illegal characters; with this option a damaged salt or key
        // fails instead of yielding other bytes.
        const auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        *out = r.decoded;
        return r.decodingStatus == QByteArray::Base64DecodingStatus::Ok && !out->isEmpty();
    };
    QByteArray salt, key;
    if (!decode(parts[1], &salt) || !decode(parts[2], &key) || key.size() > 64)
        return false;
    // The new key is derived at the stored key's length, so a stored key of 32 bytes is compared
    // with 32 derived ones.
    return platform::pbkdf2_keys_equal(derive(clear, salt, iterations, int(key.size())), key);
}

void set_password_hash_iterations(int iterations) { g_iterations = iterations; }

}  // namespace core
