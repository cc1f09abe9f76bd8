// The engine's text filters, delimiter cuts, template reader and hex form.
#include "twpdial/engine/engine_text.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace twpdial::frmRHSched;

// Feeds literal text to the engine's text functions and compares the complete result, mostly from
// row tables walked by one loop. The rows pin the cases where neighbouring functions differ, such
// as which characters count as removable and when a cut falls back to its default. The template
// tests go through real files: a fixture writes bytes into a temporary directory and GetTemplate
// reads them back by path.
TEST(StripControlCharacters, RunsAfterAWordBecomeOneBlank)
{
    const struct {
        QString in, out;
    } rows[] = {
        {"Line\r\ntwo", "Line two"},
        {"A \tB", "A B"},
        {"\tA", "A"},
        {"text\r\n", "text"},
        {"Caf\u00e9 au", "Caf  au"},
        {"x\x7f\x01y", "x y"},
        {"a\u20acb", "a b"},  // a code above 127 counts like a control
        {QString::fromUtf8("hi\xF0\x9F\x98\x80!"), "hi !"},  // no single-byte code: one blank
        {"  padded  ", "padded"},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(StripControlCharacters(r.in), r.out) << r.in.toStdString();
}

TEST(Delimiters, ForwardCuts)
{
    // The default stands in for an empty side: "=x" has nothing before the delimiter, so the left
    // cut is DEF, and "abc=" has nothing after it, so the right cut is DEF.
    const struct {
        QString text, delim, right, left;
    } rows[] = {
        {"abc=def", "=", "def", "abc"},
        {"abc=", "=", "DEF", "abc"},
        {"abc", "=", "DEF", "DEF"},
        {"=x", "=", "x", "DEF"},
        {"=def", "=", "def", "DEF"},
        {"k::", "::", "", "k"},  // a longer delimiter ending the text gives the empty text
    };
    for (const auto& r : rows) {
        EXPECT_EQ(RightOfDelimiter(r.text, r.delim, "DEF", false), r.right) << r.text.toStdString();
        EXPECT_EQ(LeftOfDelimiter(r.text, r.delim, "DEF", false), r.left) << r.text.toStdString();
    }
}

TEST(Delimiters, BackwardsFindsOnlyADelimiterEndingTheText)
{
    // Backwards, the empty right side comes back as the empty text; the forward search answers DEF
    // for the same input.
    EXPECT_EQ(RightOfDelimiter("abc=", "=", "DEF", true), "");
    EXPECT_EQ(LeftOfDelimiter("abc=", "=", "DEF", true), "abc");
    // The delimiter is present but does not end the text, so both cuts give the default.
    EXPECT_EQ(RightOfDelimiter("a=b", "=", "DEF", true), "DEF");
    EXPECT_EQ(LeftOfDelimiter("a=b", "=", "DEF", true), "DEF");
    EXPECT_EQ(LeftOfDelimiter("=", "=", "DEF", true), "DEF");
}

TEST(Trimming, DeQuoteAndTrimAllChangeTheirArgument)
{
    // At most one quote goes from each end, and the two ends need not match: 'abc" becomes abc. A
    // lone quote leaves the empty text.
    const struct {
        QString in, out;
    } dequote[] = {
        {"'abc\"", "abc"}, {"abc", "abc"}, {"\"a\"b\"", "a\"b"}, {"'", ""}, {"''", ""}, {"", ""},
    };
    for (const auto& r : dequote) {
        QString s = r.in;
        EXPECT_EQ(DeQuote(s), r.out);
        EXPECT_EQ(s, r.out);
    }
    // Codes above 127 are trimmed from the ends like blanks, but 0x7F stays, although
    // StripControlCharacters turns it into a blank.
    const struct {
        QString in, out;
    } trim[] = {
        {"\t x\r", "x"},
        {"\u00e9 a b \u00a0", "a b"},
        {" \t\r\n", ""},
        {"\x7fx\x7f", "\x7fx\x7f"},
    };
    for (const auto& r : trim) {
        QString s = r.in;
        EXPECT_EQ(TrimAll(s), r.out);
        EXPECT_EQ(s, r.out);
    }
}

TEST(ToHexString, TwoUpperCaseDigitsPerCode)
{
    EXPECT_EQ(twpdial::mdlRHSched::to_hex_string("Hi"), "4869");
    EXPECT_EQ(twpdial::mdlRHSched::to_hex_string("\r"), "0D");
    EXPECT_EQ(twpdial::mdlRHSched::to_hex_string(""), "");
    EXPECT_EQ(twpdial::mdlRHSched::to_hex_string("\u00e9\u20ac\u00ff"), "E980FF");
    // A character without a single-byte code is written as 3F, the code of the question mark.
    EXPECT_EQ(twpdial::mdlRHSched::to_hex_string("\u65e5"), "3F");
}

class Templates : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The QFile destructor closes and flushes the file on return, so the caller can read it at
        // once.
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(Templates, ReadsAtMostTheFirst5412Bytes)
{
    EXPECT_EQ(GetTemplate(dir.filePath("missing.mtp")), "");
    EXPECT_EQ(GetTemplate(write("empty.mtp", "")), "");
    EXPECT_EQ(GetTemplate(dir.path()), "");
    EXPECT_EQ(GetTemplate(write("small.mtp", "%Sender%:\r\n%Message%")), "%Sender%:\r\n%Message%");
    QByteArray big;
    for (int i = 0; i < 6000; ++i)
        big.append(char('a' + i % 26));
    // The repeating alphabet checks content as well as length: 5412 is 26 * 208 + 4, so the kept
    // part ends in d.
    EXPECT_EQ(GetTemplate(write("big.mtp", big)), QString::fromLatin1(big.left(5412)));
}

TEST_F(Templates, Utf8OrSingleByteText)
{
    EXPECT_EQ(GetTemplate(write("utf8.mtp", "Caf\xC3\xA9 %Message%")), "Caf\u00e9 %Message%");
    // E9 followed by a blank is not valid UTF-8, so the whole text is read as single-byte codes.
    EXPECT_EQ(GetTemplate(write("ansi.mtp", "Caf\xE9 \x80")), "Caf\u00e9 \u20ac");
    // a two-byte character cut by the size limit is dropped, the rest still reads as UTF-8
    const QByteArray cut = QByteArray(5411, 'x') + "\xC3\xA9";
    // The file has 5413 bytes, so the limit keeps C3 and loses A9.
    EXPECT_EQ(GetTemplate(write("cut.mtp", cut)), QString(5411, 'x'));
}

}  // namespace
