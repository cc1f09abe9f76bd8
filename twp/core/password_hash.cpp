#include "twp/core/password_hash.h"

#include "platform/seams/tw_error.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace TWNet {

namespace {

const QString kPrefix = QStringLiteral("pbkdf2-sha256$");
constexpr int kDefaultIterations = 600000;
// A stored count outside these bounds is taken as damage (or an attempt to make a check hang).
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

int g_iterations = 0;

QByteArray derive(const QString& clear, const QByteArray& salt, int iterations, int keyBytes)
{
    const QByteArray pass = clear.toUtf8();
    QByteArray key(keyBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), keyBytes,
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        throw tw::TwError(tw::err::InvalidArgument, QStringLiteral("Password hashing failed"));
    return key;
}

}  // namespace

bool is_password_hash(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

QString hash_password(const QString& clear)
{
    const int iterations = g_iterations > 0 ? g_iterations : kDefaultIterations;
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw tw::TwError(tw::err::InvalidArgument, QStringLiteral("No random salt available"));
    const QByteArray key = derive(clear, salt, iterations, kKeyBytes);
    return kPrefix + QString::number(iterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64())
         + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool verify_password(const QString& clear, const QString& stored)
{
    if (!is_password_hash(stored))
        return false;
    const QStringList parts = stored.mid(kPrefix.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations)
        return false;
    const auto decode = [](const QString& text, QByteArray* out) {
        const auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        *out = r.decoded;
        return r.decodingStatus == QByteArray::Base64DecodingStatus::Ok && !out->isEmpty();
    };
    QByteArray salt, key;
    if (!decode(parts[1], &salt) || !decode(parts[2], &key) || key.size() > 64)
        return false;
    const QByteArray again = derive(clear, salt, iterations, int(key.size()));
    return CRYPTO_memcmp(again.constData(), key.constData(), size_t(key.size())) == 0;
}

void set_password_hash_iterations(int iterations)
{
    g_iterations = iterations;
}

}  // namespace TWNet
