// Base64 against the RFC 4648 vectors, an independent encoder, and malformed peer input.
#include "platform/text/ansi_text.h"
#include "twpdial/engine/base64.h"

#include <gtest/gtest.h>

namespace {

using twpdial::frmRHSched::DecodeBase64;
using twpdial::frmRHSched::EncodeBase64;

TEST(Base64, Rfc4648Vectors)
{
    const struct {
        QString plain, coded;
    } rows[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(EncodeBase64(r.plain), r.coded) << r.plain.toStdString();
        EXPECT_EQ(DecodeBase64(r.coded), r.plain) << r.coded.toStdString();
    }
}

TEST(Base64, EveryByteValueMatchesAnIndependentEncoder)
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    for (int len : {256, 255, 254, 100}) {
        const QByteArray part = bytes.left(len);
        const QString text = platform::from_ansi(part);
        const QString coded = EncodeBase64(text);
        EXPECT_EQ(coded, QString::fromLatin1(part.toBase64())) << len;
        EXPECT_FALSE(coded.contains('\n'));
        EXPECT_EQ(DecodeBase64(coded), text) << len;
    }
}

TEST(Base64, LineBreaksAreRemovedBeforeDecoding)
{
    EXPECT_EQ(DecodeBase64("Zm9v\r\nYmFy\r\n"), "foobar");
    EXPECT_EQ(DecodeBase64("Zm\n9v\rYg=="), "foob");
}

TEST(Base64, ShortTailIsIgnored)
{
    EXPECT_EQ(DecodeBase64("Zm9vYm"), "foo");
    EXPECT_EQ(DecodeBase64("Zm9"), "");
}

TEST(Base64, MalformedInputGivesTheEmptyText)
{
    const QString rows[] = {
        "Zm9v ",  // trailing blank
        "Zm9v\tYmFy",  // tab
        "Zm9v-_==",  // the URL alphabet is not ours
        "Zg=a",  // data after a pad inside a group
        "=Zg=",  // pad first
        "Z===",  // pad second
        "Zg==Zg==",  // a group after a padded one
        "Zg==x",  // anything after a padded group
        "Zm9v\u00c4",  // not even a byte
        "Zm9v\u65e5",
    };
    for (const QString& s : rows)
        EXPECT_EQ(DecodeBase64(s), "") << s.toStdString();
    EXPECT_EQ(DecodeBase64(QString(twpdial::mdlRHSched::kBase64MaxInput + 4, 'A')), "");
    EXPECT_EQ(DecodeBase64(QString(twpdial::mdlRHSched::kBase64MaxInput, 'A')).size(),
              twpdial::mdlRHSched::kBase64MaxInput / 4 * 3);
}

TEST(Base64, EncodingNeedsSingleByteCodes)
{
    EXPECT_EQ(EncodeBase64("\u20ac"), "gA==");
    EXPECT_EQ(EncodeBase64("\u65e5"), "");
    const QString longText(100, 'x');
    const QString coded = EncodeBase64(longText);
    EXPECT_EQ(coded.size(), 136);
    EXPECT_EQ(DecodeBase64(coded), longText);
}

}  // namespace
