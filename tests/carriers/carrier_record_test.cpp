// The row of every protocol, checked against rows written out by hand from the record's format
// (never produced by the encoder), and the way back.
#include "twp/carriers/carrier_record.h"

#include <gtest/gtest.h>

using namespace carriers;

namespace {

// One page and the row it must become. The page is used in both directions, as the input of encode
// and as the expected result of decode, so its values have to be exactly what decode gives back,
// including the fax text that belongs to the chosen index.
struct Case {
    const char* label;
    Protocol protocol;
    PageValues page;
    CarrierRow row;
};

// Starts from the protocol's start values, so a case spells out just what differs from them. The
// name and the priority are set before the change runs, which lets a case such as faxsrv replace
// the priority.
PageValues page(Protocol p, const std::function<void(PageValues&)>& change)
{
    PageValues v = startValues(p);
    v.name = "Acme-1";
    v.priority = "100";
    change(v);
    return v;
}

// Typed from the format: name, phone, modem settings, max chars, init, retries, msg limit, code,
// auth type, user, pass, relay mail, relay server, priority.
CarrierRow row(QString phone, QString modem, int maxChars, QString init, int msgLimit, QString code, int auth,
               QString user, QString pass, bool relay, QString relayServer, int priority = 100)
{
    // The name is fixed to match page(), and the lone 0 is the retries column, which has no
    // counterpart in these cases and is expected to be zero.
    return CarrierRow{"Acme-1", phone, modem, maxChars, init,  0,           msgLimit,
                      code,     auth,  user,  pass,     relay, relayServer, priority};
}

// The cases change a few fields each, so the remaining columns of a row also pin down the start
// values of its protocol, such as 160 or 5000 for the longest message.
std::vector<Case> cases()
{
    return {
        {"fax", Protocol::Fax,
         page(Protocol::Fax,
              [](PageValues& v) {
                  // The stored class is the index plus one: index 2 gives "3", although the text
                  // shown is "2.0". The next case leaves the start index 0 and therefore stores
                  // "1".
                  v.faxClassIndex = 2;
                  v.faxClassText = "2.0";
              }),
         row("", "3", 5000, "(auto)", 0, "fax", 0, "", "", false, "")},
        {"fax_default", Protocol::Fax, page(Protocol::Fax, [](PageValues&) {}),
         row("", "1", 5000, "(auto)", 0, "fax", 0, "", "", false, "")},
        {"faxsrv", Protocol::FaxSrv, page(Protocol::FaxSrv, [](PageValues& v) { v.priority = "7"; }),
         row("", "", 5000, "", 0, "fxs", 0, "", "", false, "", 7)},
        {"gsmat", Protocol::Gsmat,
         page(Protocol::Gsmat,
              [](PageValues& v) {
                  v.initString = "ATZ";
                  v.msgLimit = "20";
              }),
         row("", "115200,n,8,1", 160, "ATZ", 20, "gsm", 0, "", "", false, "")},
        {"smtp_relay", Protocol::Smtp,
         page(Protocol::Smtp,
              [](PageValues& v) {
                  // The port text goes unchanged into the modem settings column, word after the
                  // number included. With relaying on, both the flag and the server are stored.
                  v.endpoint = "example.org";
                  v.port = "587 STARTTLS";
                  v.authType = "Force PLAIN";
                  v.username = "u";
                  v.password = "p w";
                  v.relayMail = true;
                  v.relayServer = "mx.example.org";
              }),
         row("example.org", "587 STARTTLS", 160, "", 0, "eml", 4, "u", "p w", true, "mx.example.org")},
        {"smtp_direct_keeps_relay_text", Protocol::Smtp,
         page(Protocol::Smtp,
              [](PageValues& v) {
                  // Force LOGIN is the fourth entry of the list, position 3, but is stored as 5.
                  // The relay server text is kept although relaying is off, so switching it on
                  // again later finds the old server.
                  v.authType = "Force LOGIN";
                  v.relayServer = "mx";
              }),
         row("", "25", 160, "", 0, "eml", 5, "", "", false, "mx")},
        {"smtp_sender_override", Protocol::Smtp,
         page(Protocol::Smtp, [](PageValues& v) { v.authType = "Sender Override"; }),
         row("", "25", 160, "", 0, "eml", 2, "", "", false, "")},
        {"snpp", Protocol::Snpp,
         page(Protocol::Snpp,
              [](PageValues& v) {
                  v.endpoint = "snpp.example.org";
                  v.msgLimit = "5";
                  v.authType = "Standard";
                  v.password = "s";
              }),
         row("snpp.example.org", "444", 160, "", 5, "snp", 1, "", "s", false, "")},
        {"tap", Protocol::Tap, page(Protocol::Tap, [](PageValues& v) { v.endpoint = "5551234"; }),
         row("5551234", "1200,e,7,1", 160, "(auto)", 0, "tap", 0, "", "", false, "")},
        {"tap_serial", Protocol::Tap,
         page(Protocol::Tap,
              [](PageValues& v) {
                  // The four serial values join into one text, with the parity cut to its small
                  // first letter: 9600, NONE, 8 and 1.5 become "9600,n,8,1.5".
                  v.baud = "9600";
                  v.parity = "NONE";
                  v.dataBits = "8";
                  v.stopBits = "1.5";
                  v.authType = "Standard";
                  v.password = "pw";
              }),
         row("", "9600,n,8,1.5", 160, "(auto)", 0, "tap", 1, "", "pw", false, "")},
        {"tone", Protocol::Tone, page(Protocol::Tone, [](PageValues&) {}),
         row("", "", 10, "", 0, "tone-,,@", 0, "", "", false, "")},
        {"tone_empty_wait", Protocol::Tone, page(Protocol::Tone, [](PageValues& v) { v.waitString = ""; }),
         row("", "", 10, "", 0, "tone-", 0, "", "", false, "")},
        {"ucp", Protocol::Ucp,
         page(Protocol::Ucp,
              [](PageValues& v) {
                  // Only parity and stop bits are changed, so the 1200 and the 7 in "1200,o,7,2"
                  // are start values.
                  v.parity = "ODD";
                  v.stopBits = "2";
                  v.endpoint = "0800";
              }),
         row("0800", "1200,o,7,2", 160, "(auto)", 0, "ucp", 0, "", "", false, "")},
        {"wctp_enterprise", Protocol::Wctp,
         page(Protocol::Wctp,
              [](PageValues& v) {
                  // The send method has no column of its own but is the last character of the
                  // code: Enterprise Host gives "wct-1", and the start value in the next case
                  // "wct-0". The port again takes the modem settings column.
                  v.sendMethod = "Enterprise Host";
                  v.port = "443";
                  v.endpoint = "h/wctp";
                  v.authType = "MiscInfo";
                  v.username = "u";
                  v.password = "p";
              }),
         row("h/wctp", "443", 160, "", 0, "wct-1", 11, "u", "p", false, "")},
        {"wctp_recipient", Protocol::Wctp, page(Protocol::Wctp, [](PageValues& v) { v.authType = "Recipient"; }),
         row("", "80", 160, "", 0, "wct-0", 12, "", "", false, "")},
    };
}

}  // namespace

TEST(CarrierRecord, EveryProtocolEncodesAsTypedAndDecodesBack)
{
    // Each case runs both ways from the typed row, not from encode's result, so an encoder and a
    // decoder that share the same mistake still fail.
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(encode(c.protocol, c.page), c.row);
        const Decoded d = decode(c.row);
        // Has to stop the test when no protocol was found, because the next check dereferences it.
        ASSERT_TRUE(d.protocol.has_value());
        EXPECT_EQ(*d.protocol, c.protocol);
        EXPECT_EQ(d.values, c.page);
    }
}

TEST(CarrierRecord, SavingOnAnotherPageRewritesEveryColumn)
{
    PageValues smtp = startValues(Protocol::Smtp);
    smtp.name = "Acme-1";
    smtp.username = "left over";
    smtp.relayMail = true;
    // The SMTP values stay on their own page; the FAXSRV page stores its fixed empties.
    const CarrierRow r = encode(Protocol::FaxSrv, [] {
        // Built without page(), so the priority of 100 in the expected row comes from the start
        // values.
        PageValues v = startValues(Protocol::FaxSrv);
        v.name = "Acme-1";
        return v;
    }());
    EXPECT_EQ(r, row("", "", 5000, "", 0, "fxs", 0, "", "", false, ""));
}

TEST(CarrierRecord, FaxClassTypedInsteadOfChosenStoresZero)
{
    PageValues v = startValues(Protocol::Fax);
    // An index of -1 stands for text that was typed and not picked from the list. The same
    // plus-one rule gives -1 + 1 = 0, and the typed "2.0" is not stored at all.
    v.faxClassIndex = -1;
    v.faxClassText = "2.0";
    EXPECT_EQ(encode(Protocol::Fax, v).tw_modem_settings, "0");
}

TEST(CarrierRecord, NumbersInRangeAreStoredAsWholeNumbersHalvesToEven)
{
    PageValues v = startValues(Protocol::Tap);
    // The priority is read up to the first character that cannot belong to a number, so "250.5abc"
    // is 250.5. Halves then go to the even neighbour: 250.5 to 250, 1.5 to 2 and 2.5 to 2.
    v.priority = "250.5abc";
    v.maxChars = "1.5";
    v.msgLimit = "2.5";
    const CarrierRow r = encode(Protocol::Tap, v);
    EXPECT_EQ(r.tw_priority, 250);
    EXPECT_EQ(r.tw_maxchars, 2);
    EXPECT_EQ(r.tw_message_limit, 2);
}

// Rows as another program may have stored them: the parts that cannot be taken apart keep the
// page's start values, and nothing fails.
TEST(CarrierRecord, DecodeOfRowsOutsideTheFormat)
{
    // Each entry brings its own check, since a damaged row is judged by the few fields it affects
    // and not by a whole page.
    struct D {
        const char* label;
        CarrierRow row;
        std::function<void(const Decoded&)> check;
    };
    // A row that is ordinary except for its code and modem settings, so what the check sees is
    // caused by those two.
    const auto base = [](QString code, QString modem) {
        CarrierRow r = row("", modem, 160, "", 0, code, 0, "", "", false, "");
        return r;
    };
    const std::vector<D> table{
        {"parity in capitals", base("tap", "9600,E,8,2"),
         [](const Decoded& d) {
             // Decoding accepts a parity letter of either case, while encode writes small ones. A
             // row read with "E" would therefore be saved again with "e".
             EXPECT_EQ(d.values.baud, "9600");
             EXPECT_EQ(d.values.parity, "EVEN");
             EXPECT_EQ(d.values.dataBits, "8");
             EXPECT_EQ(d.values.stopBits, "2");
         }},
        {"gsm unknown parity", base("gsm", "9600,x,7,1"), [](const Decoded& d) { EXPECT_EQ(d.values.parity, "NONE"); }},
        {"serial without three commas", base("ucp", "9600,n,8"),
         [](const Decoded& d) {
             // With two commas instead of three the text is dropped as a whole: even the readable
             // 9600 is ignored in favour of 1200.
             EXPECT_EQ(d.values.baud, "1200");
             EXPECT_EQ(d.values.parity, "EVEN");
         }},
        {"serial data bits not offered", base("tap", "2400,o,9,3"),
         [](const Decoded& d) {
             // With three commas each part is judged alone. 2400 and o are kept, while 9 data bits
             // and 3 stop bits are not among the choices and fall back to 7 and 1.
             EXPECT_EQ(d.values.baud, "2400");
             EXPECT_EQ(d.values.parity, "ODD");
             EXPECT_EQ(d.values.dataBits, "7");
             EXPECT_EQ(d.values.stopBits, "1");
         }},
        {"fax class 0", base("fax", "0"),
         [](const Decoded& d) {
             // The way back from a typed class: 0 - 1 = -1, nothing chosen and no text.
             EXPECT_EQ(d.values.faxClassIndex, -1);
             EXPECT_EQ(d.values.faxClassText, "");
         }},
        {"fax class text", base("fax", "abc"), [](const Decoded& d) { EXPECT_EQ(d.values.faxClassIndex, -1); }},
        {"fax class out of range", base("fax", "9"),
         [](const Decoded& d) {
             // 9 would be index 8, past the end of the list, so the first entry is taken. That
             // differs from 0 and from "abc", which leave nothing chosen.
             EXPECT_EQ(d.values.faxClassIndex, 0);
             EXPECT_EQ(d.values.faxClassText, "1");
         }},
        {"fax class 2", base("fax", "2"), [](const Decoded& d) { EXPECT_EQ(d.values.faxClassText, "2"); }},
        {"short tone code", base("tone", ""), [](const Decoded& d) { EXPECT_EQ(d.values.waitString, ",,@"); }},
        {"tone alone", base("tone-", ""), [](const Decoded& d) { EXPECT_EQ(d.values.waitString, ""); }},
        {"short wctp code", base("wct", ""),
         [](const Decoded& d) { EXPECT_EQ(d.values.sendMethod, "Transient Client"); }},
        {"wctp method 7", base("wct-7", ""),
         [](const Decoded& d) { EXPECT_EQ(d.values.sendMethod, "Transient Client"); }},
        {"smtp auth 7",
         [] {
             // 7 is one above the highest number SMTP uses, 6 for Force NTLM.
             CarrierRow r = row("", "25", 160, "", 0, "eml", 7, "", "", false, "");
             return r;
         }(),
         [](const Decoded& d) { EXPECT_EQ(d.values.authType, "None"); }},
        {"snpp auth 2",
         [] {
             // 2 is a valid number, but it means Sender Override, which SNPP does not offer. The
             // number has to be looked up among the protocol's own entries.
             CarrierRow r = row("", "444", 160, "", 0, "snp", 2, "", "", false, "");
             return r;
         }(),
         [](const Decoded& d) { EXPECT_EQ(d.values.authType, "None"); }},
        {"nulls",
         [] {
             // Just the name and the code are set; the other columns keep the state of a fresh
             // CarrierRow. Fields with a start value show it, and the endpoint, which has none, is
             // empty.
             CarrierRow r;
             r.tw_name = "x";
             r.tw_dial_type = "tap";
             return r;
         }(),
         [](const Decoded& d) {
             EXPECT_EQ(d.values.name, "x");
             EXPECT_EQ(d.values.priority, "100");
             EXPECT_EQ(d.values.maxChars, "160");
             EXPECT_EQ(d.values.baud, "1200");
             EXPECT_EQ(d.values.initString, "(auto)");
             EXPECT_EQ(d.values.endpoint, "");
         }},
        {"out of range numbers shown as stored",
         [] {
             // 9000, 300 and 0 lie outside the ranges for entering these fields. Decoding must not
             // correct them, so that opening a carrier shows what is really stored.
             CarrierRow r = row("", "444", 9000, "", 300, "snp", 0, "", "", false, "", 0);
             return r;
         }(),
         [](const Decoded& d) {
             EXPECT_EQ(d.values.maxChars, "9000");
             EXPECT_EQ(d.values.msgLimit, "300");
             EXPECT_EQ(d.values.priority, "0");
         }},
    };
    for (const D& c : table) {
        SCOPED_TRACE(c.label);
        const Decoded d = decode(c.row);
        // Even the shortened codes "tone" and "wct" must still name their protocol; only the part
        // after them falls back.
        ASSERT_TRUE(d.protocol.has_value());
        c.check(d);
    }
}

TEST(CarrierRecord, CodeNamingNoPageGivesSmtpStartValuesWithNameAndPriority)
{
    // Codes are compared with regard to case, so "TAP" is as unknown as "xyz". The empty and the
    // null text are both tried because a column can hold either.
    for (const QString& code : {QString("TAP"), QString(""), QString(), QString("xyz")}) {
        SCOPED_TRACE(code.toStdString());
        // The phone number, the serial settings and the 240 are there to be ignored: without a
        // known protocol their meaning is open, and just the name and the priority are carried
        // over.
        CarrierRow r = row("555", "1200,e,7,1", 240, "", 0, code, 0, "", "", false, "", 42);
        const Decoded d = decode(r);
        EXPECT_FALSE(d.protocol.has_value());
        PageValues expected = startValues(Protocol::Smtp);
        expected.name = "Acme-1";
        expected.priority = "42";
        EXPECT_EQ(d.values, expected);
    }
}

TEST(CarrierRecord, AuthNumbersFollowTheEntriesNotTheirPositions)
{
    // The lists are in the order shown to the user, which differs from the stored numbers. Sender
    // Override stands last here at position 6, yet is stored as 2.
    EXPECT_EQ(authEntries(Protocol::Smtp),
              QStringList({"None", "Standard", "Force CRAM-MD5", "Force LOGIN", "Force PLAIN", "Force NTLM",
                           "Sender Override"}));
    EXPECT_EQ(authEntries(Protocol::Wctp),
              QStringList({"None", "Standard", "Sender Override", "Recipient", "MiscInfo"}));
    EXPECT_EQ(authEntries(Protocol::Tap), QStringList({"None", "Standard"}));
    EXPECT_TRUE(authEntries(Protocol::Fax).isEmpty());
    // Position 2 is stored as 3, and Force NTLM at position 5 as 6. Using the list index in place
    // of authNumber would store another method without any error.
    EXPECT_EQ(authNumber(Protocol::Smtp, "Force CRAM-MD5"), 3);
    EXPECT_EQ(authNumber(Protocol::Smtp, "Force NTLM"), 6);
    EXPECT_EQ(authNumber(Protocol::Snpp, "Sender Override"), std::nullopt);
}
