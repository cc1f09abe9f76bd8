// The recipient row per page and the rules of the editor's boxes, against tables typed from the
// row's definition (never produced by our encoder).
#include "twp/recipients/recipient_record.h"
#include "twp/recipients/recipient_rules.h"

#include <gtest/gtest.h>

using namespace recipients;

namespace {

// Every box of every page ticked, so the row shows which flags a page fixes.
RecipientValues everythingTicked()
{
    RecipientValues v;
    v.fullName = "Ann Able";
    v.shortName = "ann";
    v.id = "1234";
    v.carrier = "PageCo";
    v.comment1 = "desk";
    v.comment2 = "night";
    v.maxChars = "240";
    v.priority = "7";
    // The loop runs to kOptionCount, so an option added later is ticked here too.
    for (int o = 0; o < kOptionCount; ++o)
        v.options[o] = true;
    return v;
}

}  // namespace

TEST(RecipientRecord, EachPageFixesTheFlagsItHasNoBoxFor)
{
    // With every box ticked, a false here can only be a value the page itself fixes. FAX, for
    // example, gives true, false, false, true: it stores neither drop_control nor remove_from
    // although both boxes are ticked.
    struct Case {
        Protocol page;
        bool alpha, dropControl, removeFrom, sendSubject;
    };
    // alpha, drop_control, remove_from, SendSubject with every box ticked.
    const Case cases[] = {
        {Protocol::Fax, true, false, false, true},  {Protocol::FaxSrv, true, false, false, true},
        {Protocol::Gsmat, true, true, true, false}, {Protocol::Smtp, true, true, true, true},
        {Protocol::Snpp, true, true, true, false},  {Protocol::Tap, true, true, true, false},
        {Protocol::Tone, false, true, true, false}, {Protocol::Ucp, true, true, true, false},
        {Protocol::Wctp, true, true, true, false},
    };
    for (const Case& c : cases) {
        // The checks below are shared by all pages, so a failure needs the page's caption to tell
        // which one it was.
        SCOPED_TRACE(carriers::protocolCaption(c.page).toStdString());
        const RecipientRow r = encode(c.page, everythingTicked());
        EXPECT_EQ(r.tw_alpha, c.alpha);
        EXPECT_EQ(r.tw_drop_control, c.dropControl);
        EXPECT_EQ(r.tw_remove_from, c.removeFrom);
        EXPECT_EQ(r.tw_SendSubject, c.sendSubject);
        EXPECT_EQ(r.tw_name, "ann");
        EXPECT_EQ(r.tw_id, "1234");
        // The boxes hold text and the row holds numbers: "240" becomes 240 and, below, "7" becomes
        // 7, whatever the page.
        EXPECT_EQ(r.tw_maxchars, 240);
        EXPECT_EQ(r.tw_priority, 7);
        // These three stay false although every option is ticked: no option box sets them. Ad-hoc
        // has a field of its own in the values, left unset here.
        EXPECT_FALSE(r.tw_group);
        EXPECT_FALSE(r.tw_on_call);
        EXPECT_FALSE(r.tw_ad_hoc);
    }
    // With every box clear, FAX still stores Alpha and TONE still strips control characters.
    RecipientValues clear = everythingTicked();
    for (int o = 0; o < kOptionCount; ++o)
        clear.options[o] = false;
    // A ticked box cannot tell a fixed true from a copied one, so the boxes are cleared and the
    // flag must still be true.
    EXPECT_TRUE(encode(Protocol::Fax, clear).tw_alpha);
    EXPECT_TRUE(encode(Protocol::Tone, clear).tw_drop_control);
    // The counter-check: TAP has an Alpha box, so its stored flag follows the box down to false.
    EXPECT_FALSE(encode(Protocol::Tap, clear).tw_alpha);
}

TEST(RecipientRecord, AnAdHocRecipientHasNoStoredAddress)
{
    // The values still carry the address "1234", so the empty tw_id below comes from the encoder
    // and not from empty input.
    RecipientValues v = everythingTicked();
    v.adHoc = true;
    const RecipientRow r = encode(Protocol::Tap, v);
    EXPECT_TRUE(r.tw_ad_hoc);
    EXPECT_EQ(r.tw_id, "");
}

TEST(RecipientRecord, AddressBoxesAndTheirMessages)
{
    // The role, the caption and the message are three separate answers and need not agree: SMTP
    // has the role "Email", shares the caption "ID / PIN" with TAP, and asks for an email address.
    struct Case {
        Protocol page;
        const char *role, *caption, *missing;
    };
    const Case cases[] = {
        {Protocol::Fax, "Phone", "Phone #", "You must enter a phone number"},
        {Protocol::FaxSrv, "Phone", "Phone #", "You must enter a phone number"},
        {Protocol::Gsmat, "Phone", "Phone #", "You must enter a phone number"},
        {Protocol::Smtp, "Email", "ID / PIN", "You must enter an email address"},
        {Protocol::Snpp, "Id", "ID / PIN", "You must enter a ID/PIN number"},
        {Protocol::Tap, "Id", "ID / PIN", "You must enter a ID/PIN number"},
        {Protocol::Tone, "Phone", "Phone #", "You must enter a phone number"},
        {Protocol::Ucp, "Id", "ID / PIN", "You must enter a ID/PIN number"},
        {Protocol::Wctp, "Id", "ID / PIN", "You must enter a ID/PIN number"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addressRole(c.page), c.role);
        EXPECT_EQ(addressCaption(c.page), c.caption);
        EXPECT_EQ(missingAddressText(c.page), c.missing);
    }
}

TEST(RecipientRules, TextRuleCutsFirstThenTrims)
{
    // Shows the order of the two steps. Three blanks and 40 letters are 43 characters; cutting to
    // 40 keeps the blanks and 37 letters, and trimming then leaves 37. Trimming first would have
    // kept all 40 letters.
    const QString letters40 = QString(40, 'a');
    EXPECT_EQ(textRule(QString(45, 'b'), 40), QString(40, 'b'));
    EXPECT_EQ(textRule("   " + letters40, 40), QString(37, 'a'));
    // The limit is the caller's: 80 here, 40 above.
    EXPECT_EQ(textRule(QString(100, 'c'), 80), QString(80, 'c'));
    EXPECT_EQ(textRule("  Ann  ", 40), "Ann");
    EXPECT_EQ(textRule("", 40), "");
}

TEST(RecipientRules, NumberRuleClampsTheLeadingNumberAndKeepsTextInRange)
{
    // The rule judges the number at the start of the text, and text without one counts as too
    // small. A value below the range becomes the minimum and one above it the maximum, so "9.99"
    // gives "10" and "6001" gives "6000". Text whose number is in range comes back exactly as
    // typed, with its blanks and words: "160 chars" stays "160 chars". The ranges are 10 to 6000
    // and 1 to 30000, both ends included.
    struct Case {
        NumberKind kind;
        const char *typed, *shown;
    };
    const Case cases[] = {
        {NumberKind::MaxChars, "", "10"},
        {NumberKind::MaxChars, "9", "10"},
        {NumberKind::MaxChars, "-5", "10"},
        {NumberKind::MaxChars, "9.99", "10"},
        {NumberKind::MaxChars, "words", "10"},
        {NumberKind::MaxChars, "6001", "6000"},
        {NumberKind::MaxChars, "99999", "6000"},
        {NumberKind::MaxChars, "10", "10"},
        {NumberKind::MaxChars, "6000", "6000"},
        {NumberKind::MaxChars, " 250", " 250"},
        {NumberKind::MaxChars, "160 chars", "160 chars"},
        {NumberKind::Priority, "", "1"},
        {NumberKind::Priority, "0", "1"},
        {NumberKind::Priority, "0.5", "1"},
        {NumberKind::Priority, "-3", "1"},
        {NumberKind::Priority, "30001", "30000"},
        {NumberKind::Priority, "1", "1"},
        {NumberKind::Priority, "100", "100"},
        {NumberKind::Priority, "30000", "30000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberRule(c.typed, c.kind), c.shown) << c.typed;
}

TEST(RecipientRules, StoredNumbersRoundHalvesToEvenAndRefuseWhatIsOutside)
{
    // Storing takes only the leading number, so text that the box rule leaves alone is stored as
    // 160.
    EXPECT_EQ(storedNumber("160 chars", NumberKind::MaxChars), 160);
    // A half goes to the even neighbour: 10.5 gives 10 and 11.5 gives 12. Rounding halves up would
    // have given 11 for the first.
    EXPECT_EQ(storedNumber("10.5", NumberKind::MaxChars), 10);
    EXPECT_EQ(storedNumber("11.5", NumberKind::MaxChars), 12);
    // An exponent is read as part of the number.
    EXPECT_EQ(storedNumber("1e3", NumberKind::MaxChars), 1000);
    EXPECT_EQ(storedNumber("9", NumberKind::MaxChars), std::nullopt);  // a carrier's maximum copied unchecked
    // Outside the range there is no value at all, where numberRule would have changed the same
    // text to "30000".
    EXPECT_EQ(storedNumber("30001", NumberKind::Priority), std::nullopt);
}

TEST(RecipientRules, ShortNameFromTheFullName)
{
    // Letters become lower case and each blank becomes one underscore, while commas, parentheses,
    // apostrophes and the accented letter are dropped. Blanks are not merged: "Team 7 - East"
    // keeps one on each side of its hyphen. A name made only of dropped characters gives an empty
    // short name.
    const std::pair<const char*, const char*> cases[] = {
        {"Smith, John", "smith_john"},
        {"Ops (Night)", "ops_night"},
        {"Mary O'Neil", "mary_oneil"},
        {"Team 7 - East", "team_7_-_east"},
        {"Jos\u00e9", "jos"},
        {"Alice Able", "alice_able"},
        {"))''", ""},
    };
    for (const auto& [full, shortName] : cases)
        EXPECT_EQ(shortNameFrom(QString::fromUtf8(full)), shortName) << full;
}

TEST(RecipientRules, NameScans)
{
    // A new short name is held to stricter rules than a stored one, and full names have a scan of
    // their own that allows blanks.
    enum Kind { NewShort, StoredShort, Full };
    struct Case {
        const char* typed;
        Kind kind;
        const char* shown;
        bool ok;
    };
    // The text comes back even when it is refused, with the quotes changed up to the point of
    // refusal, so a caller can show how far the scan got.
    const Case cases[] = {
        {"ann-B_2.x,y", NewShort, "ann-B_2.x,y", true},
        {"ann b", NewShort, "ann b", false},
        {"ann@x", NewShort, "ann@x", false},
        {"a[b", NewShort, "a[b", false},
        {"a^b", NewShort, "a^b", false},
        {"a{b", NewShort, "a{b", false},
        {"j\u00f6rg", NewShort, "j\u00f6rg", false},
        {"o'x y'z", NewShort, "o`x y'z", false},  // quotes after the refused blank stay
        {"o\"k", NewShort, "o`k", true},
        {"../x", NewShort, "../x", false},  // a template file name must not leave its folder
        {"a/b", StoredShort, "a/b", true},  // ...but a stored one can still be edited
        {"Ann (Desk)", Full, "Ann (Desk)", false},
        {"R&D #1 !", Full, "R&D #1 !", true},
        {"O'Neil", Full, "O`Neil", true},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        // The second argument asks for the strict rules; "a/b" passes because it is false there.
        const NameScan s = c.kind == Full ? scanFullName(typed) : scanShortName(typed, c.kind == NewShort);
        EXPECT_EQ(s.text, QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(s.ok, c.ok) << c.typed;
    }
}

TEST(RecipientRules, OptionMirrorGroups)
{
    using P = Protocol;
    // The vectors are compared element by element, so the order of the pages counts as well as
    // their number. FAX, FaxSrv and TONE are not among them.
    const std::vector<P> six{P::Gsmat, P::Smtp, P::Snpp, P::Tap, P::Ucp, P::Wctp};
    EXPECT_EQ(mirrorTargets(Option::Alpha), six);
    EXPECT_EQ(mirrorTargets(Option::StripNonPrint), six);
    EXPECT_EQ(mirrorTargets(Option::StripSender), six);  // TONE's box gives, never takes
    EXPECT_TRUE(hasOption(P::Tone, Option::StripSender));
    // An empty list means that a change on one page stays on that page.
    EXPECT_TRUE(mirrorTargets(Option::SendSubject).empty());
}
