/*
 * Checks the byte form of a record: the mark TWCD, then kind and text length as 32-bit numbers
 * with the high byte first, then the text in UTF-8. The encoder tests compare encodeRecord with
 * bytes laid out by hand. The decoder tests put bytes in with feed and take records out with next,
 * which must be called until it stops returning Record, since one feed can complete no record or
 * several.
 */
#include "platform/ipc/record.h"

#include <gtest/gtest.h>

using namespace platform::ipc;

namespace {

// Builds the 12 bytes before the text without the encoder, so a test can announce a length that
// does not match what follows. A length of 2048 becomes 00 00 08 00.
QByteArray header(quint32 kind, quint32 length)
{
    QByteArray h("TWCD");
    for (quint32 v : {kind, length})
        for (int shift = 24; shift >= 0; shift -= 8)
            h.append(char((v >> shift) & 0xFF));
    return h;
}

TEST(IpcRecord, BytesOnTheWire)
{
    // The explicit size is needed because the literal holds zero bytes: without it the QByteArray
    // would end after TWCD. 4 + 4 + 4 + 2 gives 14.
    EXPECT_EQ(encodeRecord(COPYDATA_STATUS, "Hi"), QByteArray("TWCD\0\0\0\x03\0\0\0\x02Hi", 14));
    EXPECT_EQ(encodeRecord(COPYDATA_MONITOR, ""), QByteArray("TWCD\0\0\0\x02\0\0\0\0", 12));
    // The line end travels as it is and counts as two bytes: 13 + 2 + 4 = 19.
    EXPECT_EQ(encodeRecord(COPYDATA_STATUS, "Connecting to\r\nAcme"), header(3, 19) + "Connecting to\r\nAcme");
    // The length counts UTF-8 bytes, not characters: one letter here, length 2.
    EXPECT_EQ(encodeRecord(COPYDATA_STATUS, "ä"), header(3, 2) + "\xC3\xA4");
}

TEST(IpcRecord, TextIsCutTo2047BytesNeverInsideACharacter)
{
    struct Case {
        const char* what;
        QString text;
        QString expected;
    };
    const QString e2(QChar(0xE9));  // 2 bytes in UTF-8
    const QString euro(QChar(0x20AC));  // 3 bytes
    // A cut between the two units would leave half a surrogate pair, so a cut that counts QChars
    // is not enough.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // 4 bytes, two UTF-16 units
    // A character that would end past byte 2047 is dropped whole: 2046 + 2 is 2048, so the text
    // stops at 2046. One that ends exactly there stays: 2044 + 3 is 2047, and only the z goes.
    const Case cases[] = {
        {"short", "abc", "abc"},
        {"exactly 2047", QString(2047, 'a'), QString(2047, 'a')},
        {"2048 loses one", QString(2048, 'a'), QString(2047, 'a')},
        {"3000", QString(3000, 'b'), QString(2047, 'b')},
        {"two-byte character across the limit", QString(2046, 'a') + e2, QString(2046, 'a')},
        {"two-byte characters filling 2046", e2.repeated(1024), e2.repeated(1023)},
        {"three-byte character across the limit", QString(2045, 'a') + euro, QString(2045, 'a')},
        {"three-byte character ending at the limit", QString(2044, 'a') + euro + "z", QString(2044, 'a') + euro},
        {"four-byte character across the limit", QString(2044, 'a') + smile, QString(2044, 'a')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cutToRecord(c.text), c.expected) << c.what;
        const QByteArray rec = encodeRecord(COPYDATA_STATUS, c.text);
        EXPECT_LE(rec.size() - kHeaderBytes, kMaxTextBytes) << c.what;
        EXPECT_EQ(rec.mid(kHeaderBytes), c.expected.toUtf8()) << c.what;
    }
}

TEST(IpcRecord, DecoderTakesRecordsFromPiecesOfAStream)
{
    // The third record has a zero inside its 7 bytes. The decoder must still consume all 7, or
    // cdef would be taken for the mark of the fourth record.
    const QByteArray stream = encodeRecord(3, "first") + encodeRecord(2, QString(2047, 'x')) + header(3, 7)
        + QByteArray("ab\0cdef", 7) + encodeRecord(9, "");
    RecordDecoder d;
    std::vector<Record> got;
    for (char byte : stream) {  // one byte at a time: the hardest split
        d.feed(QByteArray(1, byte));
        Record r;
        while (d.next(r) == RecordDecoder::Step::Record)
            got.push_back(r);
    }
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, 3u);
    EXPECT_EQ(got[0].text, "first");
    EXPECT_EQ(got[1].text, QString(2047, 'x'));
    EXPECT_EQ(got[2].text, "ab");  // up to the first zero character, as the receiver's buffer does
    EXPECT_EQ(got[3].kind, 9u);
    EXPECT_TRUE(got[3].text.isEmpty());
    Record r;
    EXPECT_EQ(d.next(r), RecordDecoder::Step::NeedMore);
}

TEST(IpcRecord, DecoderRefusesMalformedStreams)
{
    // The length 0xFFFFFFFF would be -1 in a signed 32-bit number and slip under an upper limit;
    // 2048 is just one over it.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"wrong mark, seen from its first byte", "X"},
        {"text line", "sendpage bob me hello\n"},
        {"announced text too long", header(3, 2048) + QByteArray(2048, 'a')},
        {"announced length absurd", header(3, 0xFFFFFFFFu)},
        {"garbage after a good record", encodeRecord(3, "ok") + "junk"},
    };
    for (const auto& c : cases) {
        RecordDecoder d;
        d.feed(c.bytes);
        Record r;
        RecordDecoder::Step step;
        while ((step = d.next(r)) == RecordDecoder::Step::Record) {}
        EXPECT_EQ(step, RecordDecoder::Step::Malformed) << c.what;
        EXPECT_FALSE(d.problem().isEmpty()) << c.what;
        // Malformed is final: a good record fed later does not bring the decoder back into step.
        d.feed(encodeRecord(3, "later"));
        EXPECT_EQ(d.next(r), RecordDecoder::Step::Malformed) << c.what;
    }
}

}  // namespace
