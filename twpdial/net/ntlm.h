#pragma once
// NTLMv2 log-on messages for the mail session's "AUTH NTLM": the negotiate message the client
// opens with, the server's challenge read back, and the authenticate message that answers it.
// Only NTLMv2 responses are made: the older responses give the password's hash away to anyone
// who records the exchange. Byte layouts and key derivation follow the protocol's documentation.
#include <QByteArray>
#include <QString>
#include <optional>

namespace twpdial {

// The password's NT hash: MD4 of its UTF-16LE form.
QByteArray ntlm_nt_hash(const QString& password);
// The NTLMv2 key: HMAC-MD5 keyed with the NT hash over the upper-cased user and the domain
// (UTF-16LE).
QByteArray ntlm_v2_key(const QString& password, const QString& user, const QString& domain);

struct NtlmChallenge {
    quint32 flags = 0;
    QByteArray server_challenge;  // 8 bytes
    QByteArray target_info;  // the server's name pairs, as sent
    std::optional<quint64> timestamp;  // the server's time, when its name pairs carry one
};

// The challenge message (type 2) of its bytes; none when they are not one or its fields point
// outside it.
std::optional<NtlmChallenge> ntlm_read_challenge(const QByteArray& bytes);

// The negotiate message (type 1): Unicode, NTLM, always sign, extended session security, 128-bit.
QByteArray ntlm_negotiate();

struct NtlmResponses {
    QByteArray lm;  // LMv2: 16-byte proof and the client challenge; zeros when the server sent its time
    QByteArray nt;  // NTProofStr followed by the client's blob
    QByteArray session_key;  // the session base key
};

// The NTLMv2 responses for a challenge. timestamp: 100 ns ticks since 1601-01-01 UTC (the
// server's own when it sent one); clientChallenge: 8 random bytes.
NtlmResponses ntlm_v2_responses(const QByteArray& key, const NtlmChallenge& challenge, quint64 timestamp,
                                const QByteArray& clientChallenge);

// The authenticate message (type 3) for the user "DOMAIN\user" or "user@domain" (or a user
// without a domain).
QByteArray ntlm_authenticate(const NtlmChallenge& challenge, const QString& account, const QString& password,
                             const QString& workstation, quint64 timestamp, const QByteArray& clientChallenge);

// 100 ns ticks since 1601-01-01 UTC of a time given in milliseconds since 1970.
quint64 ntlm_time(qint64 msecsSinceEpoch);

}  // namespace twpdial
