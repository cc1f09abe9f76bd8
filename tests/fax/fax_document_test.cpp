// The text of a fax and the values that go to the fax programs: the composition's rules as one
// table, the work file's bytes, and the checks that keep outside text from becoming anything but
// a number, an init string or a name.
#include "tests/support/lib/gtest_qt_print.h"
#include "twpdial/fax/fax_document.h"

#include <gtest/gtest.h>

namespace faxtest {
namespace {

using twpdial::FaxDocumentInput;

// Builds the common starting point for the composition cases. Both maxima are 1000, far above any
// text used here, so nothing is cut unless a case lowers them. The subject and control character
// settings keep their defaults until a case sets them.
FaxDocumentInput input(const QString& layout, const QString& message)
{
    FaxDocumentInput in;
    in.layout = layout;
    in.carrierMax = 1000;
    in.recipientMax = 1000;
    in.macros.message = message;
    in.macros.sender = QStringLiteral("Ops");
    in.macros.fullName = QStringLiteral("Bob Smith");
    in.macros.recipient = QStringLiteral("bob");
    in.macros.pin = QStringLiteral("5551234");
    return in;
}

// Each case holds a full input and the exact text expected from it. The input is copied into the
// table, so a block can go on changing `in` and add it again without touching the case already
// stored.
TEST(FaxDocument, Composition)
{
    struct Case {
        const char* name;
        FaxDocumentInput in;
        QString expected;
    };
    std::vector<Case> cases;
    {
        FaxDocumentInput in = input({}, QStringLiteral("Disk full\r\nOn host db1"));
        // The subject is the message up to its first CR, here "Disk full". The message below it is
        // still given whole, so those words appear twice.
        in.sendSubject = true;
        cases.push_back(
            {"no template, subject asked for: the default with its subject line", in,
             QStringLiteral("To: Bob Smith\r\nFrom: Ops\r\n\r\nSubject: Disk full\r\n\r\nDisk full\r\nOn host db1")});
    }
    cases.push_back({"no template, no subject asked for", input({}, QStringLiteral("Hi")),
                     QStringLiteral("To: Bob Smith\r\nFrom: Ops\r\n\r\nHi")});
    {
        FaxDocumentInput in = input(QStringLiteral("   "), QStringLiteral("Hi"));
        cases.push_back(
            {"a template of blanks counts as none", in, QStringLiteral("To: Bob Smith\r\nFrom: Ops\r\n\r\nHi")});
    }
    {
        FaxDocumentInput in = input(QStringLiteral("[%Message%]"), QStringLiteral("A\rB"));
        in.sendSubject = true;
        cases.push_back({"a template without %Subject% never gets one", in, QStringLiteral("[A\rB]")});
    }
    // The CR is the first character, so the text before it, which would be the subject, is empty.
    cases.push_back({"a message beginning with the delimiter has no subject",
                     input(QStringLiteral("<%Subject%>"), QStringLiteral("\rAB")), QStringLiteral("<>")});
    {
        FaxDocumentInput in = input(QStringLiteral("<%Subject%>"), QStringLiteral("ab::cd"));
        in.subjectDelimiter = QStringLiteral("::");
        cases.push_back({"a delimiter of two characters never matches", in, QStringLiteral("<>")});
    }
    {
        // The CR follows 41 characters and so stands at position 42, outside the 40 that are
        // searched.
        FaxDocumentInput in = input(QStringLiteral("<%Subject%>"), QString(41, u'x') + QStringLiteral("\r"));
        cases.push_back({"40 characters are searched when no length is set", in, QStringLiteral("<>")});
        // Now 39 characters come first and the CR is at position 40, the last one that is
        // searched, so all 39 become the subject.
        in.macros.message = QString(39, u'x') + QStringLiteral("\r");
        cases.push_back(
            {"a delimiter at position 40 is found", in, QStringLiteral("<") + QString(39, u'x') + QStringLiteral(">")});
        // The message is unchanged, but only 20 positions are searched now. The CR at position 40
        // is out of reach again and the subject is empty.
        in.recipientMax = 20;
        cases.push_back({"the recipient's maximum bounds the search", in, QStringLiteral("<>")});
    }
    {
        FaxDocumentInput in = input(QStringLiteral("%Subject%|%Message%"), QStringLiteral("Caf\u00e9 \u00e9\rx"));
        cases.push_back(
            {"control characters kept: characters above 127 become ~", in, QStringLiteral("Caf~ ~|Caf~ ~\rx")});
        // With the filter on, the two accented letters together become one blank, and so does the
        // CR in the message. The subject still ends at "ok", so the delimiter is looked for before
        // the filter removes it.
        in.dropControl = true;
        in.macros.message = QStringLiteral("Caf\u00e9\u00e9ok\rx");
        cases.push_back(
            {"control characters dropped: the strip filter on both", in, QStringLiteral("Caf ok|Caf ok x")});
    }
    // Tabs are widened in the template and in the message alike. Macro names match by exact case,
    // so `%message%` is printed as it stands.
    cases.push_back({"TAB becomes seven blanks, a macro in other case stays",
                     input(QStringLiteral("\t%message%\t%Message%"), QStringLiteral("a\tb")),
                     QStringLiteral("       %message%       a       b")});
    // The message is put in before `%FullName%` and `%Pin%` are replaced, so a sender who types
    // those names gets the recipient's values.
    cases.push_back({"macro names in the message are replaced too",
                     input(QStringLiteral("%Message%"), QStringLiteral("for %FullName% at %Pin%")),
                     QStringLiteral("for Bob Smith at 5551234")});
    {
        FaxDocumentInput in = input({}, QStringLiteral("Hello"));
        // The limit applies to the finished text after the macros are filled in: "To: " takes 4
        // characters and "Bob Smit" the other 8.
        in.recipientMax = 12;
        cases.push_back({"the result is cut to the recipient's maximum", in, QStringLiteral("To: Bob Smit")});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(twpdial::compose_fax_text(c.in), c.expected);
    }
}

// The letter U+00F6 exists in Latin-1 and stays a single byte, while the euro sign does not and
// becomes "~". This differs from `compose_fax_text`, which replaces everything above 127. An empty
// text still gives one line end.
TEST(FaxDocument, TheWorkFileIsLatin1WithAClosingLineEnd)
{
    EXPECT_EQ(twpdial::fax_file_bytes(QStringLiteral("Bj\u00f6rk \u20ac1")), QByteArray("Bj\xf6rk ~1\r\n"));
    EXPECT_EQ(twpdial::fax_file_bytes({}), QByteArray("\r\n"));
}

// The prefix is trimmed and put in front of the number, so " 9 " and "12" give "912".
TEST(FaxDocument, NumbersThatMayBeDialled)
{
    EXPECT_EQ(twpdial::fax_number(QStringLiteral(" 9 "), QStringLiteral("12")), QStringLiteral("912"));
    EXPECT_EQ(twpdial::fax_number({}, QStringLiteral("12")), QStringLiteral("12"));
    // Besides digits, a number may hold "+", blanks, hyphens, commas, "#", "*" and the capitals W,
    // T and P.
    for (const char* ok : {"912", "+44 20 7946-0000", "9W,,123#*", "T5551234P1"})
        EXPECT_TRUE(twpdial::fax_number_problem(QString::fromLatin1(ok)).isEmpty()) << ok;
    // Lower case "w" is refused although "W" is accepted. A text such as "-o0" would look like an
    // option in the argument list, and "@" is the character that separates name and number in the
    // sendfax destination.
    for (const char* bad : {"", "  ", "555;reboot", "555\r\nATH", "$(id)", "-o0", "w123", "12@host"})
        EXPECT_FALSE(twpdial::fax_number_problem(QString::fromLatin1(bad)).isEmpty()) << bad;
}

// A refused number is named as every refused identifier is: its value (a control character in it
// by its code point), the character and its code point.
TEST(FaxDocument, ARefusedNumberNamesItsCharacter)
{
    // Printable ASCII is quoted as it stands, other characters as their code point in angle
    // brackets. Of several refused characters the first is named, here U+000D and not U+000A. The
    // last case is a digit by Unicode's rules that is still refused, and its surrogate pair counts
    // as one character.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("555;reboot"), QStringLiteral("\"555;reboot\" holds \";\" (U+003B)")},
        {QStringLiteral("555\r\nATH"), QStringLiteral("\"555<U+000D><U+000A>ATH\" holds the control character U+000D")},
        {QStringLiteral("555\u0416000"), QStringLiteral("\"555<U+0416>000\" holds the character U+0416")},
        {QStringLiteral("555\U0001D7D8"), QStringLiteral("\"555<U+1D7D8>\" holds the character U+1D7D8")},
    };
    for (const auto& [number, named] : cases)
        EXPECT_EQ(twpdial::fax_number_problem(number),
                  QStringLiteral("The fax number ") + named + QStringLiteral(", which a fax call cannot carry"));
    // An empty string means that there is no objection; the blanks around the prefix and its comma
    // are accepted.
    EXPECT_EQ(twpdial::fax_prefix_problem(QStringLiteral(" 9, ")), QString());
    EXPECT_EQ(twpdial::fax_prefix_problem(QStringLiteral("9@")),
              QStringLiteral("The dial prefix \"9@\" holds \"@\" (U+0040), which a fax call cannot carry"));
}

TEST(FaxDocument, FaxClassAndInitString)
{
    // Blanks before the number are ignored and so is what follows a comma, so "3,n,8,1" gives 3.
    // Anything that does not come out as 1, 2 or 3 falls back to class 1, including "2.5", "x2"
    // and an empty text.
    const std::vector<std::pair<const char*, int>> classes{{"1", 1}, {"2", 2},   {"3", 3},  {" 3", 3},     {"", 1},
                                                           {"4", 1}, {"2.5", 1}, {"x2", 1}, {"3,n,8,1", 3}};
    for (const auto& [text, expected] : classes)
        EXPECT_EQ(twpdial::fax_class(QString::fromLatin1(text)), expected) << text;

    QString problem;
    // A leading "AT" in either case is removed and the rest is kept as typed. "AT" alone gives an
    // empty string, which is a valid result and differs from the empty optional that marks a
    // refusal.
    EXPECT_EQ(twpdial::efax_init(QStringLiteral("ATZ"), &problem), std::optional<QString>(QStringLiteral("Z")));
    EXPECT_EQ(twpdial::efax_init(QStringLiteral("at&f E0"), &problem), std::optional<QString>(QStringLiteral("&f E0")));
    EXPECT_EQ(twpdial::efax_init(QStringLiteral("AT"), &problem), std::optional<QString>(QString()));
    // A CR would end the first command and let a second one follow, here one that dials. `problem`
    // is cleared in each round so that a message left from the round before cannot satisfy the
    // check.
    for (const char* bad : {"-d/etc/passwd", "AT-x", "ATZ\rATD123"}) {
        problem.clear();
        EXPECT_FALSE(twpdial::efax_init(QString::fromLatin1(bad), &problem)) << bad;
        EXPECT_FALSE(problem.isEmpty());
    }
}

TEST(FaxDocument, ArgumentLists)
{
    const QStringList pages{QStringLiteral("/w/page.001"), QStringLiteral("/w/page.002")};
    // Class 3 becomes "-o0" and class 2, below, "-o2". The init string is joined to its option as
    // one argument, and the pages follow the number in their given order.
    EXPECT_EQ(
        twpdial::efax_arguments(QStringLiteral("/dev/ttyS0"), 3, QStringLiteral("Z"), QStringLiteral("912"), pages),
        (QStringList{"-d", "/dev/ttyS0", "-o0", "-iZ", "-t", "912", "/w/page.001", "/w/page.002"}));
    // With an empty init string the "-i" argument is left out altogether.
    EXPECT_EQ(twpdial::efax_arguments(QStringLiteral("/dev/ttyS0"), 2, {}, QStringLiteral("1"), {QStringLiteral("/p")}),
              (QStringList{"-d", "/dev/ttyS0", "-o2", "-t", "1", "/p"}));
    // `fax_client_name` drops the "@" and the TAB from the name, so the only "@" in the
    // destination is the one before the number. An empty host gives no "-h".
    EXPECT_EQ(twpdial::sendfax_arguments(twpdial::fax_client_name(QStringLiteral("Bob@Home\tX")), QStringLiteral("912"),
                                         {}, QStringLiteral("/u/fax.txt")),
              (QStringList{"-n", "-d", "BobHomeX@912", "/u/fax.txt"}));
    EXPECT_EQ(twpdial::sendfax_arguments(QStringLiteral("Bob"), QStringLiteral("1"), QStringLiteral("faxhost"),
                                         QStringLiteral("/d")),
              (QStringList{"-n", "-d", "Bob@1", "-h", "faxhost", "/d"}));
}

}  // namespace
}  // namespace faxtest
