// How an identifier is refused: what it is, its value with every character that cannot be shown
// written as its code point, and the character refused by its code point; a secret by what it is
// alone. An XML field carries characters beyond ASCII, never a control character.
#include "twpdial/engine/wire_id.h"

#include "tests/support/lib/gtest_qt_print.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The three rules differ in what they let through: this one takes printable ASCII, blanks
// included, and also an empty value.
const twpdial::WireRule kAscii{.unicode = false, .refused = {}, .required = false};
// A blank is printable ASCII, so it has to be refused by name; required turns an empty value into
// a problem.
const twpdial::WireRule kPagerId{.unicode = false, .refused = QStringLiteral(" "), .required = true};
const twpdial::WireRule kXml{.unicode = true, .refused = {}, .required = false};

// Each row is encoded and checked three ways: the exact message, the ok flag and the bytes. A
// refused value must yield no bytes at all, so that a caller cannot send part of it.
TEST(WireId, ARefusalNamesTheIdentifierItsValueAndTheCharactersCodePoint)
{
    struct Case {
        const char* name;
        QString text;
        twpdial::WireRule rule;
        QString problem;  // empty: carried
        QByteArray bytes;
    };
    // Ends each message about a refused character; "a carrier" in it is the argument handed to
    // encode below. The message for an empty value goes without it.
    const QString tail = QStringLiteral(", which a carrier cannot carry");
    // Literals such as "5552\x01" "05" are split because a hex escape takes all hex digits that
    // follow: "\x0105" would be one character, not U+0001 and then "05". A blank is quoted as
    // itself beside its code point, a control character by code point alone. A single U+D800 has
    // no UTF-8 form and is refused, while U+1F600, also stored as surrogates but as a full pair,
    // is carried as four bytes.
    const std::vector<Case> cases{
        {"printable ASCII", QStringLiteral("5551234"), kPagerId, {}, "5551234"},
        {"a control character in a pager ID",
         QStringLiteral("5552\x01"
                        "05"),
         kPagerId,
         QStringLiteral("The ID \"5552<U+0001>05\" holds the control character U+0001") + tail,
         {}},
        {"a blank where a blank ends the field",
         QStringLiteral("555 1234"),
         kPagerId,
         QStringLiteral("The ID \"555 1234\" holds \" \" (U+0020)") + tail,
         {}},
        {"a letter beyond ASCII",
         QStringLiteral("5552\u041601"),
         kAscii,
         QStringLiteral("The ID \"5552<U+0416>01\" holds the character U+0416") + tail,
         {}},
        {"DEL",
         QStringLiteral("a\x7f"),
         kAscii,
         QStringLiteral("The ID \"a<U+007F>\" holds the control character U+007F") + tail,
         {}},
        {"an empty value where one is needed", QString(), kPagerId, QStringLiteral("The ID is empty"), {}},
        {"an empty value where none is needed", QString(), kAscii, {}, {}},
        {"UTF-8 in XML", QStringLiteral("op\u00e9rateur"), kXml, {}, QStringLiteral("op\u00e9rateur").toUtf8()},
        {"a control character in XML",
         QStringLiteral("op\x01s"),
         kXml,
         QStringLiteral("The ID \"op<U+0001>s\" holds the control character U+0001") + tail,
         {}},
        {"a TAB in XML",
         QStringLiteral("op\ts"),
         kXml,
         QStringLiteral("The ID \"op<U+0009>s\" holds the control character U+0009") + tail,
         {}},
        {"a C1 control in XML",
         QStringLiteral("op\u0085s"),
         kXml,
         QStringLiteral("The ID \"op<U+0085>s\" holds the control character U+0085") + tail,
         {}},
        {"a lone surrogate in XML",
         QString(QChar(char16_t(0xd800))) + QStringLiteral("x"),
         kXml,
         QStringLiteral("The ID \"<U+D800>x\" holds the character U+D800") + tail,
         {}},
        {"a character beyond the first plane in XML",
         QStringLiteral("a\U0001F600"),
         kXml,
         {},
         QStringLiteral("a\U0001F600").toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const twpdial::WireId id = twpdial::WireId::encode(QStringLiteral("ID"), c.text, QStringLiteral("a carrier"),
                                                           c.rule);
        EXPECT_EQ(id.problem(), c.problem);
        // Empty bytes do not mean a refusal: an empty value under kAscii is accepted and has none
        // either. Only the problem text and ok() tell the two apart.
        EXPECT_EQ(id.ok(), c.problem.isEmpty());
        EXPECT_EQ(id.bytes(), c.bytes);
    }
}

// Uses encodeSecret, whose messages leave out the value that encode would quote. A control
// character is still given by its code point, but one beyond ASCII is not, since its code point
// would give away a letter of the secret.
TEST(WireId, ASecretIsNamedButNeverShown)
{
    struct Case {
        QString text;
        twpdial::WireRule rule;
        QString problem;
    };
    // The last two rows hold the same text: the ASCII rule refuses it and the XML rule carries it,
    // so its problem is empty.
    const std::vector<Case> cases{
        {QStringLiteral("s3cr\x01t"), kXml,
         QStringLiteral("The password holds a control character (U+0001), which a carrier cannot carry")},
        {QStringLiteral("s3cr\tt"), kAscii,
         QStringLiteral("The password holds a control character (U+0009), which a carrier cannot carry")},
        {QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c"), kAscii,
         QStringLiteral("The password holds a character beyond printable ASCII, which a carrier cannot carry")},
        {QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c"), kXml, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const twpdial::WireId id = twpdial::WireId::encodeSecret(QStringLiteral("password"), c.text,
                                                                 QStringLiteral("a carrier"), c.rule);
        EXPECT_EQ(id.problem(), c.problem);
        // The text before the refused character must not leak either; encode would show it, as in
        // "op<U+0001>s".
        EXPECT_FALSE(id.problem().contains(QStringLiteral("s3cr")));
    }
}

}  // namespace
