/*
 * Makes salts and derived keys with OpenSSL and compares finished keys. Failures come back as
 * empty arrays, so a caller must check for that before storing a result.
 */
#include "platform/crypto/pbkdf2.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace platform {

QByteArray pbkdf2_salt()
{
    QByteArray salt(kPbkdf2SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kPbkdf2SaltBytes) != 1)
        return {};
    return salt;
}

QByteArray pbkdf2_sha256(const QString& password, const QByteArray& salt, int iterations, int keyBytes)
{
    if (iterations <= 0 || keyBytes <= 0)
        return {};
    const QByteArray pass = password.toUtf8();
    QByteArray key(keyBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), keyBytes,
                          reinterpret_cast<unsigned char*>(key.data()))
        != 1)
        return {};
    return key;
}

bool pbkdf2_keys_equal(const QByteArray& a, const QByteArray& b)
{
    // The sizes must match first because CRYPTO_memcmp reads the same number of bytes from both.
    // Refusing empty keys keeps two failed derivations from counting as equal.
    return !a.isEmpty() && a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

}  // namespace platform
