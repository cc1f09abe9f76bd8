/*
 * Builds and reads the three NTLM messages as raw little-endian bytes. The client sends
 * ntlm_negotiate, passes the server's answer through ntlm_read_challenge, and gives the result to
 * ntlm_authenticate. That last step splits the account, derives the key from password, user and
 * domain, computes the responses and packs them behind a fixed header. Nothing is kept between
 * calls: the parsed challenge carries all that the last message needs from the server.
 */
#include "twpdial/net/ntlm.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QtEndian>

namespace twpdial {

namespace {

// The explicit length keeps the closing NUL, which is part of the eight signature bytes; built
// from the bare literal, the array would end before it.
const QByteArray kSignature("NTLMSSP\0", 8);

constexpr quint32 kUnicode = 0x00000001;
constexpr quint32 kRequestTarget = 0x00000004;
constexpr quint32 kNtlm = 0x00000200;
constexpr quint32 kAlwaysSign = 0x00008000;
constexpr quint32 kExtendedSecurity = 0x00080000;
constexpr quint32 kTargetInfo = 0x00800000;
constexpr quint32 k128 = 0x20000000;

constexpr quint16 kAvEol = 0;
constexpr quint16 kAvTimestamp = 7;

QByteArray utf16le(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// Takes the key first, whereas Qt's hash takes the data first; swapping them would still compile
// and give wrong proofs.
QByteArray hmacMd5(const QByteArray& key, const QByteArray& data)
{
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Md5);
}

// These four helpers do no bounds check, so the caller must make sure that the whole value fits in
// the array at the given offset.
void put16(QByteArray& out, int at, quint16 v) { qToLittleEndian<quint16>(v, out.data() + at); }
void put32(QByteArray& out, int at, quint32 v) { qToLittleEndian<quint32>(v, out.data() + at); }

quint16 get16(const QByteArray& in, qsizetype at) { return qFromLittleEndian<quint16>(in.constData() + at); }
quint32 get32(const QByteArray& in, qsizetype at) { return qFromLittleEndian<quint32>(in.constData() + at); }

QByteArray le64(quint64 v)
{
    QByteArray out(8, '\0');
    qToLittleEndian<quint64>(v, out.data());
    return out;
}

// The account split into user and domain.
void splitAccount(const QString& account, QString& user, QString& domain)
{
    const qsizetype slash = account.indexOf(QLatin1Char('\\'));
    if (slash >= 0) {
        domain = account.left(slash);
        user = account.mid(slash + 1);
        return;
    }
    const qsizetype at = account.lastIndexOf(QLatin1Char('@'));
    if (at > 0) {
        user = account.left(at);
        domain = account.mid(at + 1);
        return;
    }
    user = account;
    domain.clear();
}

}  // namespace

QByteArray ntlm_nt_hash(const QString& password)
{
    return QCryptographicHash::hash(utf16le(password), QCryptographicHash::Md4);
}

QByteArray ntlm_v2_key(const QString& password, const QString& user, const QString& domain)
{
    return hmacMd5(ntlm_nt_hash(password), utf16le(user.toUpper() + domain));
}

std::optional<NtlmChallenge> ntlm_read_challenge(const QByteArray& bytes)
{
    // 32 bytes reach just past the server challenge (offset 24, length 8), so the fixed reads
    // below stay inside the message.
    if (bytes.size() < 32 || !bytes.startsWith(kSignature) || get32(bytes, 8) != 2)
        return std::nullopt;
    NtlmChallenge c;
    c.flags = get32(bytes, 20);
    c.server_challenge = bytes.mid(24, 8);
    // The target info's length and offset take bytes 40 to 47. A shorter message is still
    // accepted, with empty target info and no timestamp.
    if (bytes.size() >= 48) {
        const quint16 length = get16(bytes, 40);
        const quint32 offset = get32(bytes, 44);
        if (length > 0) {
            // Summed in 64 bits, because a 32-bit sum could wrap: offset 0xFFFFFFF0 plus length
            // 0x20 would come out as 0x10 and pass the check.
            if (quint64(offset) + length > quint64(bytes.size()))
                return std::nullopt;
            c.target_info = bytes.mid(offset, length);
        }
    }
    // Walk the name pairs for the server's time; a pair running past the end spoils the message.
    qsizetype at = 0;
    // Each pair is a 4-byte header, id then length, followed by its value. The step is at least 4,
    // so the walk ends even on zero-length pairs; an 8-byte timestamp advances it by 12.
    while (at + 4 <= c.target_info.size()) {
        const quint16 id = get16(c.target_info, at);
        const quint16 length = get16(c.target_info, at + 2);
        if (at + 4 + length > c.target_info.size())
            return std::nullopt;
        if (id == kAvEol)
            break;
        if (id == kAvTimestamp && length == 8)
            c.timestamp = qFromLittleEndian<quint64>(c.target_info.constData() + at + 4);
        at += 4 + length;
    }
    return c;
}

QByteArray ntlm_negotiate()
{
    QByteArray out(32, '\0');
    out.replace(0, 8, kSignature);
    put32(out, 8, 1);
    put32(out, 12, kUnicode | kRequestTarget | kNtlm | kAlwaysSign | kExtendedSecurity | k128);
    // Domain and workstation fields stay empty (length 0, offset at the end).
    put32(out, 20, 32);
    put32(out, 28, 32);
    return out;
}

NtlmResponses ntlm_v2_responses(const QByteArray& key, const NtlmChallenge& challenge, quint64 timestamp,
                                const QByteArray& clientChallenge)
{
    // The blob is 32 bytes plus the target info: 8 fixed bytes, 8 of time, the 8-byte client
    // challenge, 4 zeros, the server's pairs unchanged, and 4 zeros.
    QByteArray blob;
    blob += QByteArray("\x01\x01\0\0\0\0\0\0", 8);
    blob += le64(timestamp);
    blob += clientChallenge;
    blob += QByteArray(4, '\0');
    blob += challenge.target_info;
    blob += QByteArray(4, '\0');

    NtlmResponses r;
    // The proof covers the server challenge and the blob, but only the blob travels behind it. The
    // server puts its own challenge in front to recompute the proof, so the blob sent must be byte
    // for byte the one hashed.
    const QByteArray proof = hmacMd5(key, challenge.server_challenge + blob);
    r.nt = proof + blob;
    // A server that sends its time expects no LMv2 response.
    r.lm = challenge.timestamp ? QByteArray(24, '\0')
                               : hmacMd5(key, challenge.server_challenge + clientChallenge) + clientChallenge;
    r.session_key = hmacMd5(key, proof);
    return r;
}

QByteArray ntlm_authenticate(const NtlmChallenge& challenge, const QString& account, const QString& password,
                             const QString& workstation, quint64 timestamp, const QByteArray& clientChallenge)
{
    QString user;
    QString domain;
    splitAccount(account, user, domain);
    // The server's time, when it sent one, replaces the caller's clock value.
    const quint64 time = challenge.timestamp.value_or(timestamp);
    const NtlmResponses r = ntlm_v2_responses(ntlm_v2_key(password, user, domain), challenge, time, clientChallenge);

    // The order here fixes both the header slots and the payload order; the loop and the final
    // append rely on it.
    const QByteArray fields[] = {r.lm, r.nt, utf16le(domain), utf16le(user), utf16le(workstation), QByteArray()};
    constexpr int kHeader = 64;
    QByteArray out(kHeader, '\0');
    out.replace(0, 8, kSignature);
    put32(out, 8, 3);
    int offset = kHeader;
    // Each slot holds the length twice, then the offset of the data from the start of the message.
    // With a 24-byte LM response the first slot points to 64 and the NT response starts at 88.
    for (int i = 0; i < 6; ++i) {
        const int at = 12 + 8 * i;
        put16(out, at, quint16(fields[i].size()));
        put16(out, at + 2, quint16(fields[i].size()));
        put32(out, at + 4, quint32(offset));
        offset += int(fields[i].size());
    }
    // Keeps only those flags of the server's that are listed here. Unicode and NTLM are set
    // regardless, since the names above are already written as UTF-16.
    put32(out, 60,
          (challenge.flags & (kUnicode | kNtlm | kAlwaysSign | kExtendedSecurity | k128 | kTargetInfo)) | kUnicode
              | kNtlm);
    for (const QByteArray& f : fields)
        out += f;
    return out;
}

// Shifts the epoch in milliseconds, then scales by 10000 to 100 ns ticks: 0 gives
// 116444736000000000.
quint64 ntlm_time(qint64 msecsSinceEpoch)
{
    // 11644473600 seconds lie between 1601-01-01 and 1970-01-01.
    return (quint64(msecsSinceEpoch) + 11644473600000ULL) * 10000ULL;
}

}  // namespace twpdial
