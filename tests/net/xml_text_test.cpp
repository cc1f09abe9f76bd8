// The small XML procedures of WCTP: escaping, the element writer's three shapes, the time stamp,
// the wildcard search, and reading elements out of replies as gateways write them.
#include "tests/support/lib/gtest_qt_print.h"

#include "twpdial/net/xml_text.h"

#include <gtest/gtest.h>

namespace nettest {
namespace {

using namespace twpdial::mdlRHSched;
using twpdial::xml_node;

TEST(XmlTextTest, TextsAreEscapedAndCharactersXmlForbidsDropped)
{
    // The ampersand is escaped even where it already starts an entity, so "&amp;" comes out as
    // "&amp;amp;" and text must go through once only. In the last case the noncharacter U+FFFE and
    // the lone surrogate D800 go, but U+1F600 stays, though in a QString it too is made of
    // surrogates: the filter has to judge pairs, not single QChars.
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("a & b < c > d"), QStringLiteral("a &amp; b &lt; c &gt; d")},
        {QStringLiteral("&amp; ^amp;"), QStringLiteral("&amp;amp; ^amp;")},
        {QStringLiteral("say \"hi\" 'there'"), QStringLiteral("say &quot;hi&quot; &apos;there&apos;")},
        {QStringLiteral("bell\x07 esc\x1b tab\t lf\n cr\r"), QStringLiteral("bell esc tab\t lf\n cr\r")},
        {QString(QChar(0xfffe)) + QChar(0xd800) + QStringLiteral("x") + QString::fromUcs4(U"\U0001F600"),
         QStringLiteral("x") + QString::fromUcs4(U"\U0001F600")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(twpdial::frmRHSched::XMLText(c.in), c.out);
}

TEST(XmlTextTest, TheWritersShapes)
{
    xml_node n;
    n.name = QStringLiteral("e");
    // Blank content counts as none. With no attributes either, just the start tag is written, with
    // no end tag.
    n.content = QStringLiteral("   ");
    EXPECT_EQ(xml_element(n, true), QStringLiteral("<e>\n"));
    EXPECT_EQ(xml_element(n, false), QStringLiteral("<e>"));
    n.attr_names = {QStringLiteral("a"), QStringLiteral("b")};
    // Names and values pair up by index, and a null value is still written, as b="".
    n.attr_values = {QStringLiteral("1"), QString()};
    EXPECT_EQ(xml_element(n, true), QStringLiteral("<e a=\"1\" b=\"\" />\n"));
    EXPECT_EQ(xml_element(n, false), QStringLiteral("<e a=\"1\" b=\"\" />"));
    n.content = QStringLiteral("text");
    // With content, the line feed after the end tag comes whatever the flag says; the flag adds
    // one after the start tag.
    EXPECT_EQ(xml_element(n, false), QStringLiteral("<e a=\"1\" b=\"\">text</e>\n"));
    EXPECT_EQ(xml_element(n, true), QStringLiteral("<e a=\"1\" b=\"\">\ntext</e>\n"));
}

TEST(XmlTextTest, TimeStampAndWhitespace)
{
    // The half second is cut off, not rounded up, and no zone mark follows.
    EXPECT_EQ(wctp_timestamp(QDateTime(QDate(2008, 3, 5), QTime(14, 7, 9, 500), Qt::UTC)),
              QStringLiteral("2008-03-05T14:07:09"));
    // Runs are not reduced to one blank: the result is that of a single pass turning each pair
    // into one, so three blanks leave two, four leave two, and CR LF leaves one.
    EXPECT_EQ(collapse_whitespace(QStringLiteral("a   b\r\nc    d\te")), QStringLiteral("a  b c  d e"));
}

TEST(XmlTextTest, WildcardSearch)
{
    // Positions count from 1, and 0 means not found. An empty pattern matches at 1 with nothing
    // matched, but an empty text gives 0. Outer stars need no character of their own: "*a*b*"
    // finds "axb" at the very start.
    const struct {
        const char* pattern;
        const char* text;
        int at;
        const char* matched;
    } cases[] = {
        {"a*b", "xxab", 0, ""},  // a star is at least one character
        {"a*b", "axb yy", 1, "axb"},
        {"*a*b*", "axb yy", 1, "axb"},
        {"a?c", "zzabc", 3, "abc"},
        {"a?", "zza", 0, ""},  // "?" never matches past the end
        {"", "abc", 1, ""},
        {"abc", "", 0, ""},
        {"<!*>", "x <!-- c --> y", 3, "<!-- c -->"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        QString matched;
        EXPECT_EQ(wildcard_find(QString::fromLatin1(c.pattern), QString::fromLatin1(c.text), matched), c.at);
        EXPECT_EQ(matched, QString::fromLatin1(c.matched));
    }
    EXPECT_EQ(wildcard_trim_stars(QStringLiteral("**a*b**")), QStringLiteral("a*b"));
    // QString() equals any empty string here, so null and empty are not told apart.
    EXPECT_EQ(wildcard_trim_stars(QStringLiteral("***")), QString());
}

TEST(XmlTextTest, CommentsAndDeclarationsGo)
{
    // Each removed piece leaves one blank, which keeps the texts on either side apart.
    EXPECT_EQ(strip_xml_comments(QStringLiteral("a<!DOCTYPE x>b<!-- c -->d")), QStringLiteral("a b d"));
    // Only up to the comment's first ">".
    EXPECT_EQ(strip_xml_comments(QStringLiteral("<!-- a > b -->c")), QStringLiteral("  b -->c"));
    // Without a closing ">" nothing is removed.
    EXPECT_EQ(strip_xml_comments(QStringLiteral("x <! y")), QStringLiteral("x <! y"));
}

TEST(XmlTextTest, ElementsFound)
{
    const QString doc = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE wctp-Operation SYSTEM \"x.dtd\">\n"
                                       "<wctp-Operation wctpVersion=\"wctp-dtd-v1r1\">\n<wctp-Confirmation>\n"
                                       "<wctp-SuccessOther successCode=\"200\" successText=\"a &lt; b\" />\n"
                                       "</wctp-Confirmation>\n</wctp-Operation>\n");
    // An empty name takes the first element there is, and the XML declaration counts as one.
    const xml_node declaration = xml_find_element(doc, QString());
    EXPECT_EQ(declaration.name, QStringLiteral("?xml"));
    // Asserted, because at(0) below needs an entry.
    ASSERT_EQ(declaration.attr_names.size(), 1);
    EXPECT_EQ(declaration.attr_names.at(0), QStringLiteral("version"));
    EXPECT_EQ(declaration.attr_values.at(0), QStringLiteral("1.0"));

    // The declaration has no end tag, and its content reaches on into the document, so the walk
    // continues from there and passes over the DOCTYPE.
    const xml_node op = xml_find_element(declaration.content, QString());
    EXPECT_EQ(op.name, QStringLiteral("wctp-Operation"));
    const xml_node confirmation = xml_find_element(op.content, QString());
    EXPECT_EQ(confirmation.name, QStringLiteral("wctp-Confirmation"));
    EXPECT_FALSE(confirmation.content.contains(QStringLiteral("</wctp-Confirmation")));

    // A prefix finds the longer name; both attributes of an empty-element tag are read raw.
    const xml_node success = xml_find_element(doc, QStringLiteral("wctp-success"));
    // The search also ignores case and reaches nested elements.
    EXPECT_EQ(success.name, QStringLiteral("wctp-SuccessOther"));
    EXPECT_EQ(success.attr_values, (QStringList{QStringLiteral("200"), QStringLiteral("a &lt; b")}));

    // An empty name is the sign of not found.
    EXPECT_TRUE(xml_find_element(doc, QStringLiteral("wctp-Failure")).name.isEmpty());
    // Apostrophes give an empty value; blanks around "=" stay in the name.
    const xml_node odd = xml_find_element(QStringLiteral("<e a='1' b = \"2\">x</e>"), QStringLiteral("e"));
    // After a= no double quote follows, so the value is empty and the next name starts at the
    // apostrophe, running up to the next "=".
    EXPECT_EQ(odd.attr_names, (QStringList{QStringLiteral("a"), QStringLiteral("'1' b ")}));
    EXPECT_EQ(odd.attr_values, (QStringList{QString(), QStringLiteral("2")}));
    // A "<" inside a quoted run of the content is not the end tag's.
    const xml_node outer = xml_find_element(QStringLiteral("<o><i v=\"<x\">t</i></o>"), QStringLiteral("o"));
    EXPECT_EQ(outer.content, QStringLiteral("<i v=\"<x\">t</i>"));
    // An element inside a comment is not found.
    EXPECT_TRUE(xml_find_element(QStringLiteral("<!-- <e a=\"1\"/> -->"), QStringLiteral("e")).name.isEmpty());
}

}  // namespace
}  // namespace nettest
