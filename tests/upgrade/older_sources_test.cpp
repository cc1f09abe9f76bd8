// What the step 302 -> 500 takes from outside the database: carriers' conversion rules, the older
// registry options and the older preset file.
#include "twp/upgrade/carrier_conversion.h"
#include "twp/upgrade/older_options.h"
#include "twp/upgrade/preset_file.h"
#include "twp/upgrade/settings_rows.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using upgrade::convert_carrier;

// Checks the conversions that the step to layout 500 applies to its inputs, mostly as tables of
// input and expected result. Carrier rows go straight through convert_carrier, and registry
// options are read through a reader function, which a map replaces here. Preset text is parsed
// from strings and also read from real files, where encoding and missing files matter. The readers
// are expected to answer odd input with a default value and not with an error.
TEST(CarrierConversion, TableOfDialTypesAndPasswords)
{
    struct Case {
        // The carrier's fields are QVariant so that a Null can be told from an empty text.
        QVariant type, password, modem;
        QVariant newType;
        int auth;
        QString user, pass;
        bool relay;
        QString server;
        QVariant newModem;
    };
    const QVariant null;
    // The password splits at its first bar: "me|a|b" gives the user "me" and the password "a|b",
    // and without a bar the whole text is the password. wct and wctp both become wct-0, with 11 if
    // there is a password and 0 if not. Just the exact lower case "eml" turns the relay on and
    // sets the modem field to 25; "EML" passes through unchanged.
    const std::vector<Case> cases{
        {"tap", "secret", "1200", "tap", 1, "", "secret", false, "", "1200"},
        {"snp", "me|a|b", "x", "snp", 1, "me", "a|b", false, "", "x"},
        {"snp", "|pw", "x", "snp", 1, "", "pw", false, "", "x"},
        {"ucp", "me|", "x", "ucp", 1, "me", "", false, "", "x"},
        {"wct", "pw", "", "wct-0", 11, "", "pw", false, "", ""},
        {"wctp", "", "", "wct-0", 0, "", "", false, "", ""},
        {"gsm", "u|p", "9600", "gsm", 0, "u", "p", false, "", "9600"},
        {"eml", null, "x", "eml", 0, "", "", true, "relay.example.org", "25"},
        {"eml", "u|p", "x", "eml", 1, "u", "p", true, "relay.example.org", "25"},
        {"EML", "u|p", "x", "EML", 0, "u", "p", false, "", "x"},
        {"emls", "u|p", "x", "emls", 1, "u", "p", false, "", "x"},
        {null, "p", "x", null, 0, "", "p", false, "", "x"},
        {"fax", null, null, "fax", 0, "", "", false, "", null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.type.toString() + "/" + c.password.toString()).toStdString());
        const auto r = convert_carrier({c.type, c.password, c.modem}, true, "relay.example.org");
        // Validity is compared first, since a Null type and an empty one give the same text in the
        // line below.
        EXPECT_EQ(r.dialType.isValid(), c.newType.isValid());
        EXPECT_EQ(r.dialType.toString(), c.newType.toString());
        EXPECT_EQ(r.authType, c.auth);
        EXPECT_EQ(r.authUser, c.user);
        EXPECT_EQ(r.authPass, c.pass);
        EXPECT_EQ(r.relayMail, c.relay);
        EXPECT_EQ(r.relayServer, c.server);
        EXPECT_EQ(r.modemSettings.toString(), c.newModem.toString());
    }
}

// A registry of two hives as a map "U|key|name" / "M|key|name".
class FakeRegistry {
public:
    void set(bool user, const QString& key, const QString& name, const QVariant& v)
    {
        m_values[(user ? "U|" : "M|") + key + "|" + name] = v;
    }
    // The returned function holds a pointer to this object, so the registry must outlive it. It
    // notes the hive of each read in order, and a value that was not set comes back as an invalid
    // QVariant, just like a missing entry.
    upgrade::RegistryReader reader()
    {
        return [this](bool user, const QString& key, const QString& name) {
            m_read << (user ? "U" : "M");
            return m_values.value((user ? "U|" : "M|") + key + "|" + name);
        };
    }
    QStringList m_read;

private:
    QMap<QString, QVariant> m_values;
};

const QString kKey = "SOFTWARE\\Corvane\\TidewellPro";
const QString kWindow = "SOFTWARE\\Corvane\\TidewellPro\\Window";

TEST(OlderOptions, HereChoosesOneHiveForEveryValue)
{
    struct Case {
        QVariant here;
        bool user;
    };
    // Spaces and letter case around "true" do not matter, but nothing else chooses the user's
    // hive, neither the text "1" nor the number 1.
    for (const Case& c : std::vector<Case>{{" TRUE ", true},
                                           {"true", true},
                                           {QVariant(), false},
                                           {"false", false},
                                           {"1", false},
                                           {QVariant(qint32(1)), false}}) {
        SCOPED_TRACE(c.here.toString().toStdString());
        FakeRegistry reg;
        // An invalid value stands for a missing entry, so it is not set at all.
        if (c.here.isValid())
            reg.set(true, kKey, "Here", c.here);
        reg.set(true, kKey, "Sender", "user-sender");
        reg.set(false, kKey, "Sender", "machine-sender");
        reg.set(false, kWindow, "CMVisible", "True");  // only the machine has it
        reg.set(true, kKey, "PresetFile", "  /home/u/presets.txt ");
        reg.set(false, kKey, "PresetFile", "/srv/presets.txt");
        const auto o = upgrade::read_older_options(reg.reader());
        EXPECT_EQ(o.sender, c.user ? "user-sender" : "machine-sender");
        // CMVisible is set in the machine's hive alone. If the user's hive was chosen, the option
        // must read as off.
        EXPECT_EQ(o.connectionMonitorVisible, !c.user);  // no falling back to the other hive
        // The preset path loses its outer spaces, which the user's entry has on both sides.
        EXPECT_EQ(o.presetFile, c.user ? "/home/u/presets.txt" : "/srv/presets.txt");
        // Here itself comes from the user's hive; everything else from the chosen one.
        EXPECT_EQ(QSet<QString>(reg.m_read.begin() + 1, reg.m_read.end()).size(), 1);
        EXPECT_EQ(reg.m_read.mid(1).first(), c.user ? "U" : "M");
    }
}

TEST(OlderOptions, FlagNumberAndTextReadings)
{
    struct Flag {
        QVariant raw;
        bool set;
    };
    // A flag is set by the word true alone, in any letter case and with spaces around it. The
    // number 1 and "yes" count as clear.
    for (const Flag& f : std::vector<Flag>{{"True", true},
                                           {" true ", true},
                                           {"TRUE", true},
                                           {"1", false},
                                           {"yes", false},
                                           {QVariant(qint32(1)), false},
                                           {"", false},
                                           {QVariant(), false}})
        EXPECT_EQ(upgrade::read_flag(f.raw), f.set) << f.raw.toString().toStdString();

    struct Number {
        QVariant raw;
        qint32 value;
    };
    // Reading skips leading spaces and stops at the first character that does not belong to a
    // number, so "   2000abc" gives 2000 and "abc" gives 0. Halves round to the even neighbour:
    // 2.5 becomes 2 and 3.5 becomes 4. A value too large for 32 bits is held at 2147483647.
    for (const Number& n : std::vector<Number>{{"160", 160},
                                               {"   2000abc", 2000},
                                               {"abc", 0},
                                               {"", 0},
                                               {QVariant(), 0},
                                               {"2.5", 2},
                                               {"3.5", 4},
                                               {"-5", -5},
                                               {QVariant(qint32(500)), 500},
                                               {"99999999999", 2147483647}})
        EXPECT_EQ(upgrade::read_number(n.raw), n.value) << n.raw.toString().toStdString();

    EXPECT_EQ(upgrade::read_text(QVariant(qint32(42))), "42");
    // Text keeps its outer spaces, unlike flags and numbers; a caller that wants them gone has to
    // trim.
    EXPECT_EQ(upgrade::read_text(" a b "), " a b ");
    EXPECT_EQ(upgrade::read_text(QVariant()), "");
}

TEST(OlderOptions, SenderMailAddress)
{
    // The sender is trimmed, and the domain is added only if the sender has no @ of its own. Empty
    // parts are not refused, so the shortest result is a lone "@".
    EXPECT_EQ(upgrade::sender_email(" ops ", "example.org"), "ops@example.org");
    EXPECT_EQ(upgrade::sender_email(" ops@here.net ", "example.org"), "ops@here.net");
    EXPECT_EQ(upgrade::sender_email("", "example.org"), "@example.org");
    EXPECT_EQ(upgrade::sender_email("", ""), "@");
}

TEST(PresetFile, QuotesShortLastRecordAndTheFirstHundred)
{
    using E = upgrade::PresetEntry;
    // Quotes protect commas, and a doubled quote stands for one. Unquoted fields are trimmed, the
    // blank line adds no field, and the last record is filled up with an empty recipient.
    EXPECT_EQ(upgrade::parse_preset_text("\"Reboot, now\",\"Please \"\"reboot\"\" db1\",alice\r\n"
                                         "  Lunch , anyone? ,ops\r\n"
                                         "\r\n"
                                         "Two,fields\r\n"),
              (std::vector<E>{{"Reboot, now", "Please \"reboot\" db1", "alice"},
                              {"Lunch", "anyone?", "ops"},
                              {"Two", "fields", ""}}));
    // A record spread over lines still reads whole; a comma ending a line leaves an empty field.
    EXPECT_EQ(upgrade::parse_preset_text("a,\r\nb,\r\nc\nd,e,\n"),
              (std::vector<E>{{"a", "", "b"}, {"", "c", "d"}, {"e", "", ""}}));

    // Writes 120 records to show that reading stops after 100, with d100 as the last one kept.
    QString many;
    for (int i = 1; i <= 120; ++i)
        many += QStringLiteral("d%1,m%1,r%1\n").arg(i);
    const auto entries = upgrade::parse_preset_text(many);
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_EQ(entries.back(), (E{"d100", "m100", "r100"}));
}

TEST(PresetFile, FileEncodingAndMissingFiles)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/presets.txt";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Caf\xe9,na\xefve,\xe9l\xe8ve\r\n");  // Windows-1252, not UTF-8
    f.close();
    EXPECT_EQ(upgrade::read_preset_file(path), (std::vector<upgrade::PresetEntry>{{"Café", "naïve", "élève"}}));
    // Truncate clears the earlier bytes, so the second reading sees the UTF-8 text alone.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("Caf\xc3\xa9,x,y\n");  // UTF-8
    f.close();
    EXPECT_EQ(upgrade::read_preset_file(path)[0][0], "Café");
    // A path that cannot be read as a file gives an empty list and no error, so an upgrade without
    // a preset file can go on.
    EXPECT_TRUE(upgrade::read_preset_file("C:\\Program Files\\Tidewell\\presets.txt").empty());
    EXPECT_TRUE(upgrade::read_preset_file("").empty());
    EXPECT_TRUE(upgrade::read_preset_file(dir.path()).empty());  // a folder
}

}  // namespace
