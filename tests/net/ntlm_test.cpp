// NTLMv2 against the sample values published with the protocol's documentation (user "User",
// domain "Domain", password "Password", server challenge 0123456789abcdef, client challenge of
// eight 0xaa, time 0, the server's names "Domain" and "Server"), and the messages read back as a
// server would read them.
#include "tests/support/lib/gtest_qt_print.h"

#include "twpdial/net/ntlm.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace nettest {
namespace {

using namespace twpdial;

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Adds a zero byte after each character, which is little-endian UTF-16 for ASCII names alone: "AB"
// becomes 41 00 42 00. No terminator is written.
QByteArray utf16(const char* text)
{
    QByteArray out;
    for (const char* p = text; *p; ++p) {
        out.append(*p);
        out.append('\0');
    }
    return out;
}

// The header is identifier then length, both 16-bit little-endian, and the length counts bytes,
// not characters: pair(1, utf16("Server")) begins 01 00 0c 00. With id 0 and no value it gives the
// four zero bytes that end a list.
QByteArray pair(quint16 id, const QByteArray& value)
{
    QByteArray out(4, '\0');
    qToLittleEndian<quint16>(id, out.data());
    qToLittleEndian<quint16>(quint16(value.size()), out.data() + 2);
    return out + value;
}

// The documentation's challenge: the names as its pairs, then the end pair.
NtlmChallenge sampleChallenge()
{
    NtlmChallenge c;
    c.flags = 0xe28a8233;
    c.server_challenge = hex("0123456789abcdef");
    c.target_info = pair(2, utf16("Domain")) + pair(1, utf16("Server")) + pair(0, {});
    return c;
}

// A challenge message of the given target information.
QByteArray challengeMessage(const NtlmChallenge& c)
{
    // The explicit 8 keeps the literal's zero byte, which belongs to the signature; without it the
    // array would stop at seven bytes.
    QByteArray m("NTLMSSP\0", 8);
    // With the signature this makes a 48-byte header, hence the offset 48 written at byte 44 and
    // the target information appended directly behind. Bytes not filled in below stay zero.
    m.append(QByteArray(40, '\0'));
    qToLittleEndian<quint32>(2, m.data() + 8);
    qToLittleEndian<quint32>(c.flags, m.data() + 20);
    m.replace(24, 8, c.server_challenge);
    qToLittleEndian<quint16>(quint16(c.target_info.size()), m.data() + 40);
    qToLittleEndian<quint16>(quint16(c.target_info.size()), m.data() + 42);
    qToLittleEndian<quint32>(48, m.data() + 44);
    return m + c.target_info;
}

// One field of an authenticate message.
QByteArray field(const QByteArray& message, int index)
{
    // The field descriptors start at byte 12 and take 8 bytes each: length at +0, offset at +4.
    // Index 3, the user name, is therefore read at byte 36.
    const int at = 12 + 8 * index;
    const quint16 length = qFromLittleEndian<quint16>(message.constData() + at);
    const quint32 offset = qFromLittleEndian<quint32>(message.constData() + at + 4);
    // mid() clips at the end of the message instead of failing, so a wrong offset shows up as a
    // short or empty field.
    return message.mid(offset, length);
}

TEST(NtlmTest, KeysAndResponsesMatchThePublishedValues)
{
    EXPECT_EQ(ntlm_nt_hash(QStringLiteral("Password")).toHex(), "a46ecfd7d3e5be03630ec990b6f5164d");
    const QByteArray key = ntlm_v2_key(QStringLiteral("Password"), QStringLiteral("User"), QStringLiteral("Domain"));
    EXPECT_EQ(key.toHex(), "0c868a403bfd7a93a3001ef22ef02e3f");

    const NtlmResponses r = ntlm_v2_responses(key, sampleChallenge(), 0, QByteArray(8, '\xaa'));
    EXPECT_EQ(r.lm.toHex(), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
    // The NT response is a 16-byte proof followed by the blob. The blob's fixed part is 8 + 8 + 8
    // + 4 = 28 bytes, so the server's names begin at 44.
    EXPECT_EQ(r.nt.left(16).toHex(), "68cd0ab851e51c96aabc927bebef6a1c");
    EXPECT_EQ(r.session_key.toHex(), "8de40ccadbc14a82f15cb0ad0de95ca3");
    // The blob: version, zeros, time, client challenge, zeros, the server's names, zeros.
    EXPECT_EQ(r.nt.mid(16, 28).toHex(),
              "0101000000000000"
              "0000000000000000"
              "aaaaaaaaaaaaaaaa"
              "00000000");
    EXPECT_EQ(r.nt.mid(44), sampleChallenge().target_info + QByteArray(4, '\0'));
}

TEST(NtlmTest, TheAuthenticateMessageCarriesTheAccountAndProof)
{
    const QByteArray m = ntlm_authenticate(sampleChallenge(), QStringLiteral("Domain\\User"),
                                           QStringLiteral("Password"), QStringLiteral("COMPUTER"), 0,
                                           QByteArray(8, '\xaa'));
    // The length of 12 takes in the zero bytes: the signature and the message type 3 in
    // little-endian order.
    ASSERT_TRUE(m.startsWith(QByteArray("NTLMSSP\0\3\0\0\0", 12)));
    EXPECT_EQ(field(m, 1).left(16).toHex(), "68cd0ab851e51c96aabc927bebef6a1c");
    EXPECT_EQ(field(m, 2), utf16("Domain"));
    EXPECT_EQ(field(m, 3), utf16("User"));
    EXPECT_EQ(field(m, 4), utf16("COMPUTER"));
    EXPECT_TRUE(field(m, 5).isEmpty());

    // "user@domain" names the same account.
    const QByteArray other = ntlm_authenticate(sampleChallenge(), QStringLiteral("User@Domain"),
                                               QStringLiteral("Password"), QStringLiteral("COMPUTER"), 0,
                                               QByteArray(8, '\xaa'));
    // User and domain both go into the key, so equal responses prove that the two spellings were
    // split alike.
    EXPECT_EQ(field(other, 1), field(m, 1));
}

TEST(NtlmTest, TheServersTimeTakesThePlaceOfOursAndDropsTheLmResponse)
{
    NtlmChallenge c = sampleChallenge();
    QByteArray time(8, '\0');
    qToLittleEndian<quint64>(0x01d0000000000000ULL, time.data());
    c.target_info = pair(2, utf16("Domain")) + pair(7, time) + pair(0, {});
    const std::optional<NtlmChallenge> read = ntlm_read_challenge(challengeMessage(c));
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->timestamp);
    EXPECT_EQ(*read->timestamp, 0x01d0000000000000ULL);

    // Our own time, 12345, differs from the server's, so the check below shows which of them was
    // used.
    const QByteArray m = ntlm_authenticate(*read, QStringLiteral("User"), QStringLiteral("Password"),
                                           QStringLiteral("WS"), 12345, QByteArray(8, '\x11'));
    EXPECT_EQ(field(m, 0), QByteArray(24, '\0'));
    // The time stands 8 bytes into the blob, behind the 16-byte proof: 16 + 8 = 24.
    EXPECT_EQ(field(m, 1).mid(24, 8), time);
}

TEST(NtlmTest, ChallengesThatAreNotOneAreRefused)
{
    const QByteArray good = challengeMessage(sampleChallenge());
    ASSERT_TRUE(ntlm_read_challenge(good));
    EXPECT_EQ(ntlm_read_challenge(good)->server_challenge, hex("0123456789abcdef"));
    EXPECT_EQ(ntlm_read_challenge(good)->target_info, sampleChallenge().target_info);

    QByteArray wrongType = good;
    wrongType[8] = 3;
    QByteArray pastTheEnd = good;
    qToLittleEndian<quint16>(500, pastTheEnd.data() + 40);
    // The pair claims 255 bytes and has none behind it. The outer length is set to the matching 4,
    // so it is the pair itself that has to be refused.
    QByteArray pairPastTheEnd = good.left(48) + QByteArray("\x02\x00\xff\x00", 4);
    qToLittleEndian<quint16>(4, pairPastTheEnd.data() + 40);
    for (const QByteArray& bad :
         {QByteArray(), good.left(20), QByteArray("NTLMSSQ\0", 8) + good.mid(8), wrongType, pastTheEnd, pairPastTheEnd})
        EXPECT_FALSE(ntlm_read_challenge(bad)) << bad.toHex().toStdString();
}

TEST(NtlmTest, TimesCountFrom1601)
{
    // Unix time 0 lies 11,644,473,600 seconds after the start of 1601, counted in steps of 100 ns.
    // The argument is in milliseconds: 1000 adds 10,000,000 steps.
    EXPECT_EQ(ntlm_time(0), 116444736000000000ULL);
    EXPECT_EQ(ntlm_time(1000), 116444736010000000ULL);
}

}  // namespace
}  // namespace nettest
