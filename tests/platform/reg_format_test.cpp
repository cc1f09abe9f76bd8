/*
 * Checks a text form of registry keys in both directions. parseHive turns bytes into a tree of
 * KeyNode, a layout and a count of the lines it could not read; writeHive turns a tree back into
 * bytes. Given the layout of the same parse, the writer returns untouched lines byte for byte;
 * without it, it writes its own plain form. Many tests therefore parse, change the tree, write,
 * and parse again, and require a second write to equal the first.
 */
#include "platform/registry/reg_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform::reg;

namespace {

const KeyNode* key(const KeyNode& top, const QString& path) { return top.find(splitKeyPath(path)); }

// Returns a copy, so it can be used on the tree of a temporary ParsedHive. A missing key and a
// missing value both give an empty Value, whose exists() is false.
Value valueAt(const KeyNode& top, const QString& path, const QString& name)
{
    const KeyNode* k = key(top, path);
    const Value* v = k ? k->value(name) : nullptr;
    return v ? *v : Value{};
}

TEST(RegFormat, WritesTheDocumentedText)
{
    KeyNode top;
    // ensure makes each level on the way, and levels made like this get sections of their own even
    // when they hold no values, as the expected text shows for SOFTWARE and Messages.
    KeyNode& msg = top.ensure(splitKeyPath("SOFTWARE\\Corvane\\Transfer\\Messages\\17"));
    msg.setValue("Ready", Value::ofDword(1));
    msg.setValue("To", Value::ofText("alice"));
    msg.setValue("Message", Value::ofText("Server \"db1\" is down"));
    // Added last but written before Transfer, because subkeys go in name order. The backslash at
    // the end of the text must be doubled in the file, or it would escape the closing quote.
    top.ensure(splitKeyPath("SOFTWARE\\Corvane\\TidewellPro")).setValue("Path", Value::ofText("C:\\tw\\"));

    const QByteArray expected = "REGEDIT4\n\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane]\n\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\TidewellPro]\n"
                                "\"Path\"=\"C:\\\\tw\\\\\"\n\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer]\n\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer\\Messages]\n\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer\\Messages\\17]\n"
                                "\"Ready\"=dword:00000001\n"
                                "\"To\"=\"alice\"\n"
                                "\"Message\"=\"Server \\\"db1\\\" is down\"\n\n";
    EXPECT_EQ(writeHive(top, Root::LocalMachine), expected);
}

TEST(RegFormat, RoundTripKeepsEveryTextAndNumber)
{
    // These texts hold the format's own syntax: quotes, backslashes, line ends, something that
    // looks like a section, and a zero character. Unless they are escaped, they would end the
    // value early or start a new line.
    const QList<QString> texts = {
        "",
        "plain",
        "back\\slash",
        "C:\\dir\\",
        "\"quoted\"",
        "\\\"",
        "line\nbreak\r\nend",
        "tab\there",
        QString("zero") + QChar(0) + "after",
        "Grüße ✓ \U0001F600",
        "  blanks  ",
        "=\"x\"=",
        "[HKEY_LOCAL_MACHINE\\Fake]",
        "ends with backslash \\",
    };
    KeyNode top;
    KeyNode& k = top.ensure(splitKeyPath("A\\B"));
    // The text also goes into the value's name, so names are put through the same escaping as
    // data. The index keeps the names distinct.
    for (int i = 0; i < texts.size(); ++i)
        k.setValue(QString("name %1 %2").arg(i).arg(texts[i]), Value::ofText(texts[i]));
    // An empty name is a valid name and must stay apart from the others.
    k.setValue("", Value::ofText("unnamed"));
    k.setValue("zero", Value::ofDword(0));
    k.setValue("max", Value::ofDword(0xFFFFFFFFu));
    top.ensure(splitKeyPath("A\\Ünïcode key ]")).setValue("x", Value::ofDword(0xABCDEF01u));

    // Writer and parser must be given the same root, since a section under another root is not
    // read into the tree.
    for (Root r : {Root::LocalMachine, Root::CurrentUser}) {
        const QByteArray text = writeHive(top, r);
        const ParsedHive back = parseHive(text, r);
        EXPECT_EQ(back.foreignLines, 0) << text.constData();
        const KeyNode* b = key(back.root, "A\\B");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->values(), k.values());
        EXPECT_EQ(valueAt(back.root, "A\\Ünïcode key ]", "x"), Value::ofDword(0xABCDEF01u));
        // Writing the parsed tree without its layout must give the same bytes, so nothing was lost
        // that the values alone do not show.
        EXPECT_EQ(writeHive(back.root, r), text);
    }
}

TEST(RegFormat, NamesCompareWithoutRegardToCaseAndKeepTheirFirstSpelling)
{
    // The second section names the same key in other case, so its lines go into the first one.
    // READY then overwrites the data of Ready, from 0 to 1, instead of adding a value; with Ärger
    // that makes two values, not three.
    const QByteArray text = "REGEDIT4\n\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\Corvane]\n"
                            "\"Ready\"=dword:00000000\n"
                            "[hkey_local_machine\\SOFTWARE\\corvane]\n"
                            "\"READY\"=dword:00000001\n"
                            "\"Ärger\"=\"a\"\n"
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\CORVANE\\Sub]\n";
    const ParsedHive h = parseHive(text, Root::LocalMachine);
    EXPECT_EQ(h.foreignLines, 0);
    const KeyNode* k = key(h.root, "software\\CORVANE");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->name(), "Corvane");
    ASSERT_EQ(k->values().size(), 2u);
    EXPECT_EQ(k->values()[0].name, "Ready");
    EXPECT_EQ(*k->value("ready"), Value::ofDword(1));
    // Case is ignored beyond ASCII too.
    EXPECT_EQ(*k->value("äRGER"), Value::ofText("a"));
    EXPECT_NE(key(h.root, "SOFTWARE\\corvane\\sUB"), nullptr);
}

TEST(RegFormat, SubkeysListInNameOrderValuesInWriteOrder)
{
    KeyNode top;
    for (const char* n : {"b", "C", "a", "17", "2"})
        top.ensure({"M", n});
    QStringList names;
    for (const KeyNode* c : top.find({"M"})->children())
        names << c->name();
    // Names sort without regard to case, so C comes after b, and character by character, so 17
    // comes before 2.
    EXPECT_EQ(names, QStringList({"17", "2", "a", "b", "C"}));

    KeyNode& k = top.ensure({"V"});
    for (const char* n : {"z", "a", "m"})
        k.setValue(n, Value::ofDword(1));
    k.setValue("A", Value::ofDword(2));  // overwrite keeps the place and the spelling
    ASSERT_EQ(k.values().size(), 3u);
    EXPECT_EQ(k.values()[1].name, "a");
    EXPECT_EQ(k.values()[1].value, Value::ofDword(2));
}

// Lines the reader does not understand are not read as values, and a rewrite gives them back as
// they stood: after the value before them, or after the section they followed.
TEST(RegFormat, LinesNotUnderstoodAreKeptAsTheyStand)
{
    // foreign is the number of lines expected to be left unread; blank lines do not count.
    struct Case {
        const char* what;
        QByteArray text;
        int foreign;
    };
    const QByteArray good = "[HKEY_LOCAL_MACHINE\\K]\n\"Good\"=\"yes\"\n";
    const QByteArray next = "[HKEY_LOCAL_MACHINE\\L]\n";
    // A section that cannot be read takes the lines below it along, which is why those cases count
    // 2: the section line and its value. Otherwise Bad would land in K, the last good key. The
    // next readable section ends this, so L is not counted. In the case with invalid UTF-8, only
    // the junk line counts: the odd bytes in the value after it do not make that line unreadable.
    const QList<Case> cases = {
        {"garbage line", good + "this is not a value\n\"After\"=dword:2\n", 1},
        {"comment", good + "; written by hand\n", 1},
        {"value before any section", "REGEDIT4\n\"Lost\"=\"x\"\n" + good, 1},
        {"unterminated text", good + "\"Bad\"=\"no end\n", 1},
        {"unterminated name", good + "\"Bad=\"x\"\n", 1},
        {"text with a stray quote", good + "\"Bad\"=\"a\"b\"\n", 1},
        {"dword too long", good + "\"Bad\"=dword:123456789\n", 1},
        {"dword not hex", good + "\"Bad\"=dword:12xz\n", 1},
        {"dword empty", good + "\"Bad\"=dword:\n", 1},
        {"missing equals", good + "\"Bad\" \"x\"\n", 1},
        {"deletion mark of an import file", good + "\"Bad\"=-\n", 1},
        {"foreign root with its values", good + "[HKEY_CURRENT_USER\\K]\n\"Bad\"=\"x\"\n" + next, 2},
        {"broken section with its values", good + "[HKEY_LOCAL_MACHINE\\K\n\"Bad\"=\"x\"\n\n" + next, 2},
        {"section with no root", good + "[\\K]\n\"Bad\"=\"x\"\n", 2},
        {"crlf line ends and a byte-order mark",
         "\xEF\xBB\xBFREGEDIT4\r\n\r\n" + QByteArray(good).replace("\n", "\r\n") + "junk \r\n", 1},
        {"invalid utf-8 and zero bytes", good + QByteArray("\xFF\xFE\x00\x01 junk\n", 10) + "\"B\xC3\"=\"\xFF\"\n", 1},
    };
    for (const Case& c : cases) {
        const ParsedHive h = parseHive(c.text, Root::LocalMachine);
        EXPECT_EQ(valueAt(h.root, "K", "Good"), Value::ofText("yes")) << c.what;
        // Each broken line uses the name Bad, so one check shows that no half-read value reached
        // the tree.
        EXPECT_FALSE(valueAt(h.root, "K", "Bad").exists()) << c.what;
        EXPECT_EQ(h.foreignLines, c.foreign) << c.what;
        // A file without the header gets one.
        const QByteArray expected = c.text.contains("REGEDIT4") ? c.text : "REGEDIT4\n\n" + c.text;
        const QByteArray written = writeHive(h.root, Root::LocalMachine, h.layout);
        EXPECT_EQ(written.toStdString(), expected.toStdString()) << c.what;
        const ParsedHive again = parseHive(written, Root::LocalMachine);
        EXPECT_EQ(writeHive(again.root, Root::LocalMachine, again.layout), written) << c.what;
    }
    // Reading resumes right after a garbage line, and a dword may have fewer than eight digits.
    EXPECT_EQ(valueAt(parseHive(cases[0].text, Root::LocalMachine).root, "K", "After"), Value::ofDword(2));
}

// A change rewrites only the lines it concerns: every other line keeps its bytes (its code, its
// spelling, its line end), and the lines written take the file's line end and, in a file in UTF-8,
// UTF-8.
TEST(RegFormat, ARewriteKeepsTheLinesItDoesNotConcern)
{
    struct Case {
        const char* what;
        QByteArray text;
        // Gets the parsed tree itself, so the edit meets nodes that still carry what they need to
        // give back their old lines.
        std::function<void(KeyNode&)> change;
        QByteArray written;
    };
    const QByteArray crlf = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"A\"=\"x\"\r\n\"B\"=dword:1\r\n\r\n"
                            "[HKEY_LOCAL_MACHINE\\L]\r\n\"C\"=\"z\"\r\n\r\n";
    const QByteArray utf8 =
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"Name\"=\"Zo\xC3\xAB M\xC3\xBCller \xE6\x97\xA5\xE6\x9C\xAC\"\n"
        "\"B\"=\"caf\xC3\xA9\"\n\n";
    // The lone byte E9 is not valid UTF-8, so that line is read in the code page, while the line
    // below it is valid UTF-8. With such a mix the file does not count as UTF-8, and the value
    // added in the case below is written in the code page, as E9 t E9.
    const QByteArray mixed =
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"caf\xE9\"\n\"B\"=\"\xE6\x97\xA5\xE6\x9C\xAC\"\n\n";
    // The different header line stays, and no REGEDIT4 is put before it. Blanks around the name
    // and the equals sign and the capitals in DWORD are accepted on reading and survive a rewrite,
    // as does the hex value that runs over two lines.
    const QByteArray foreign = "Windows Registry Editor Version 5.00\r\n\r\n; kept by hand\r\n"
                               "[HKEY_LOCAL_MACHINE\\K]\r\n  \"Path\" = \"C:\\dir\"\t\r\n\"D\"=DWORD:1\r\n"
                               "\"Bin\"=hex:01,\\\r\n  02\r\n[HKEY_CURRENT_USER\\Other]\r\n\"X\"=\"y\"\r\n";
    // A changed line is written in the writer's own form, so dword:1 becomes dword:00000002 with
    // eight digits. A new value goes after the last value of its key and before the blank line
    // that closes the section. Where the last line has no line end, it must get one first, or the
    // new value would be joined to it.
    const QList<Case> cases = {
        {"CRLF file, a value changed", crlf, [](KeyNode& t) { t.find({"K"})->setValue("B", Value::ofDword(2)); },
         QByteArray(crlf).replace("dword:1", "dword:00000002")},
        {"CRLF file, a value added", crlf, [](KeyNode& t) { t.find({"K"})->setValue("New", Value::ofText("n")); },
         QByteArray(crlf).replace("dword:1\r\n", "dword:1\r\n\"New\"=\"n\"\r\n")},
        {"CRLF file, a key added and one deleted", crlf,
         [](KeyNode& t) {
             // The section of L goes with its values and the blank line after it; the expected
             // text is therefore cut where that section began.
             t.removeChild("L");
             t.ensure({"M"}).setValue("V", Value::ofDword(3));
         },
         crlf.left(crlf.indexOf("[HKEY_LOCAL_MACHINE\\L]"))
             + "[HKEY_LOCAL_MACHINE\\M]\r\n\"V\"=dword:00000003\r\n\r\n"},
        {"UTF-8 lines, another value changed", utf8,
         [](KeyNode& t) { t.find({"K"})->setValue("B", Value::ofText(QString::fromUtf8("na\xC3\xAFve"))); },
         QByteArray(utf8).replace("caf\xC3\xA9", "na\xC3\xAFve")},
        {"code page and UTF-8 lines, a value added", mixed,
         [](KeyNode& t) { t.find({"K"})->setValue("C", Value::ofText(QString::fromUtf8("\xC3\xA9t\xC3\xA9"))); },
         mixed.chopped(1) + "\"C\"=\"\xE9t\xE9\"\n\n"},
        {"foreign lines and hand-written values, one value changed", foreign,
         [](KeyNode& t) { t.find({"K"})->setValue("D", Value::ofDword(7)); },
         QByteArray(foreign).replace("\"D\"=DWORD:1", "\"D\"=dword:00000007")},
        {"last line without a line end, a value added", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"A\"=\"x\"",
         [](KeyNode& t) { t.find({"K"})->setValue("B", Value::ofDword(1)); },
         "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"A\"=\"x\"\r\n\"B\"=dword:00000001\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParsedHive h = parseHive(c.text, Root::LocalMachine);
        // A write before the change must already match, so a difference found below comes from the
        // change alone.
        EXPECT_EQ(writeHive(h.root, Root::LocalMachine, h.layout), c.text);  // unchanged, as it stood
        c.change(h.root);
        const QByteArray written = writeHive(h.root, Root::LocalMachine, h.layout);
        EXPECT_EQ(written, c.written);
        const ParsedHive again = parseHive(written, Root::LocalMachine);
        EXPECT_EQ(writeHive(again.root, Root::LocalMachine, again.layout), written);
    }
    // What was read is what was written.
    const ParsedHive u = parseHive(utf8, Root::LocalMachine);
    EXPECT_EQ(valueAt(u.root, "K", "Name"),
              Value::ofText(QString::fromUtf8("Zo\xC3\xAB M\xC3\xBCller \xE6\x97\xA5\xE6\x9C\xAC")));
    const ParsedHive f = parseHive(foreign, Root::LocalMachine);
    // The doubled backslash in the file stands for one in the text.
    EXPECT_EQ(valueAt(f.root, "K", "Path"), Value::ofText("C:\\dir"));
    EXPECT_EQ(valueAt(f.root, "K", "D"), Value::ofDword(1));
}

// The file is in the Windows code page, as Windows programs write it; a line in UTF-8 (as this
// store once wrote every line) still reads as written. Each text is written so that it reads back
// whole: in the code page, or in UTF-8 where the code page cannot hold it or its bytes would pass
// for UTF-8.
TEST(RegFormat, TextsAreInTheWindowsCodePageAndReadBackWhole)
{
    // inFile and written are separate because reading accepts more than writing produces.
    struct Case {
        const char* what;
        QByteArray inFile;  // the value's text as a line holds it
        QString text;
        QByteArray written;
    };
    // A line that is valid UTF-8 is read as such, otherwise in the code page. The word with C3 A9
    // is thus read as é and written back as the single byte E9. The text Ã© would be C3 A9 in the
    // code page and would come back as é, so it is written as UTF-8: C3 83 C2 A9.
    const QList<Case> cases = {
        {"e acute in the code page", "caf\xE9", QString::fromUtf8("café"), "caf\xE9"},
        {"euro sign and quotes in the code page", "\x80 5 \x93ok\x94", QString::fromUtf8("€ 5 “ok”"),
         "\x80 5 \x93ok\x94"},
        {"UTF-8 written before", "caf\xC3\xA9", QString::fromUtf8("café"), "caf\xE9"},
        {"no code in the code page", "\xE6\xBC\xA2\xE5\xAD\x97 \xE2\x9C\x93", QString::fromUtf8("漢字 ✓"),
         "\xE6\xBC\xA2\xE5\xAD\x97 \xE2\x9C\x93"},
        {"code-page bytes that would pass for UTF-8", "\xC3\x83\xC2\xA9", QString::fromUtf8("Ã©"), "\xC3\x83\xC2\xA9"},
        {"plain text", "plain", "plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray line = "\"Message\"=\"" + c.inFile + "\"\n";
        const ParsedHive h = parseHive("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n" + line, Root::LocalMachine);
        EXPECT_EQ(valueAt(h.root, "K", "Message"), Value::ofText(c.text));

        // A fresh tree has no old lines to give back, so the bytes written depend on the text
        // alone.
        KeyNode top;
        top.ensure({"K"}).setValue("Message", Value::ofText(c.text));
        const QByteArray written = writeHive(top, Root::LocalMachine);
        EXPECT_EQ(written, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"Message\"=\"" + c.written + "\"\n\n");
        EXPECT_EQ(valueAt(parseHive(written, Root::LocalMachine).root, "K", "Message"), Value::ofText(c.text));
    }
}

// A key that goes hands the text that followed its section to the key written before it.
TEST(RegFormat, TextAfterADeletedKeyStaysWhereItStood)
{
    // The section of M\2 lacks its closing bracket, so it is not a key but text that follows
    // M\1\Sub. The section under the other root likewise follows M\3.
    const QByteArray text = "REGEDIT4\n\n"
                            "; exported by another tool\n\n"
                            "[HKEY_LOCAL_MACHINE\\M]\n\n"
                            "[HKEY_LOCAL_MACHINE\\M\\1]\n\"To\"=\"alice\"\n\n"
                            "[HKEY_LOCAL_MACHINE\\M\\1\\Sub]\n\n"
                            "[HKEY_LOCAL_MACHINE\\M\\2\n\"To\"=\"bob\"\n\n"
                            "[HKEY_LOCAL_MACHINE\\M\\3]\n\"To\"=\"carol\"\n\n"
                            "[HKEY_CURRENT_USER\\Elsewhere]\n\"X\"=\"y\"\n";
    ParsedHive h = parseHive(text, Root::LocalMachine);
    // Removing 1 also removes Sub, so the broken section passes to M, the nearest key still
    // written before it. When 3 goes, its text joins behind that, and the two pieces keep their
    // order.
    ASSERT_TRUE(h.root.find({"M"})->removeChild("1"));
    ASSERT_TRUE(h.root.find({"M"})->removeChild("3"));
    EXPECT_EQ(writeHive(h.root, Root::LocalMachine, h.layout),
              "REGEDIT4\n\n"
              "; exported by another tool\n\n"
              "[HKEY_LOCAL_MACHINE\\M]\n\n"
              "[HKEY_LOCAL_MACHINE\\M\\2\n\"To\"=\"bob\"\n\n"
              "[HKEY_CURRENT_USER\\Elsewhere]\n\"X\"=\"y\"\n");
}

TEST(RegFormat, ArbitraryBytesNeverBreakTheParser)
{
    // A fixed seed makes each run try the same bytes. It carries over from round to round, so the
    // rounds differ.
    quint32 seed = 12345;
    for (int round = 0; round < 200; ++round) {
        QByteArray junk;
        for (int i = 0; i < 400; ++i) {
            // Unsigned arithmetic wraps at 32 bits, which this generator relies on.
            seed = seed * 1103515245u + 12345u;
            // Mostly the format's own characters, so that near-misses are tried too.
            static const char alphabet[] =
                "[]\\\"=:@dwordhex(2),0123456789abcdefHKEY_LOCAL_MACHINE\n\r\t ;\xC3\xA4\xFF";
            // The high bits are used because the low bits of such a generator repeat after a short
            // cycle. The size is reduced by one to leave out the literal's closing zero.
            junk.append(alphabet[(seed >> 16) % (sizeof alphabet - 1)]);
        }
        const ParsedHive h = parseHive(junk, Root::LocalMachine);
        // What is written reads back the same, and every line of the junk that was not read is in it.
        const QByteArray text = writeHive(h.root, Root::LocalMachine, h.layout);
        const ParsedHive again = parseHive(text, Root::LocalMachine);
        EXPECT_EQ(writeHive(again.root, Root::LocalMachine, again.layout), text);
        // An equal count shows that no line changed sides, from unread to read or back, through
        // the rewrite.
        EXPECT_EQ(again.foreignLines, h.foreignLines);
    }
}

TEST(RegFormat, OtherValueTypesAreKeptAsWrittenAndReadAsNoValue)
{
    // The first value ends its line with a backslash and so continues on the next. Types other
    // than text and dword are understood as values and do not count as foreign lines.
    const QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n"
                            "\"Bin\"=hex:01,02,\\\n  03,04\n"
                            "\"Exp\"=hex(2):25,00\n"
                            "\"After\"=\"x\"\n";
    const ParsedHive h = parseHive(text, Root::CurrentUser);
    EXPECT_EQ(h.foreignLines, 0);
    const Value bin = valueAt(h.root, "K", "Bin");
    EXPECT_EQ(bin.type, Type::Other);
    EXPECT_FALSE(bin.isText() || bin.isDword());
    // The joined data has neither the backslash nor the indent; those survive only in the
    // rewritten file.
    EXPECT_EQ(bin.text, "hex:01,02,03,04");
    EXPECT_EQ(valueAt(h.root, "K", "After"), Value::ofText("x"));
    EXPECT_EQ(writeHive(h.root, Root::CurrentUser, h.layout), text);
}

// A value cut short in its continuation (another program's write that never finished) never
// takes the line after it for its data: not when read, and not after a rewrite has moved another
// key's section, or added a value, behind it. Every key and value around it reads back.
TEST(RegFormat, AValueCutShortInItsContinuationTakesNoOtherKeysLines)
{
    struct Case {
        const char* what;
        QByteArray text;
        std::function<void(KeyNode&)> change;
        QByteArray written;
    };
    const QByteArray second = "[HKEY_LOCAL_MACHINE\\M\\2]\n\"To\"=\"b\"\n\"Ready\"=dword:00000001\n";
    // Ends in the backslash of a continuation, without a line end, so whatever is put right behind
    // it could be read as more data.
    const QByteArray first = "[HKEY_LOCAL_MACHINE\\M\\1]\n\"To\"=\"a\"\n\"Bin\"=hex:01,\\";
    // Even without a change the file is reordered, because M\1 is written before M\2. That alone
    // puts a section behind the cut value.
    const auto none = [](KeyNode&) {};
    // The writer puts an empty line behind the cut value: of the two line ends after the
    // backslash, the first ends the cut line and the second gives the continuation an empty line
    // to take. The section, or the added Status, then starts on a line of its own.
    const QList<Case> cases = {
        {"cut short at the end of the file, then moved before a later key", "REGEDIT4\n\n" + second + "\n" + first,
         none, "REGEDIT4\n\n" + first + "\n\n" + second + "\n"},
        {"cut short at the end of the last line, then moved before a later key",
         "REGEDIT4\n\n" + second + "\n" + first + "\n", none, "REGEDIT4\n\n" + first + "\n\n" + second + "\n"},
        {"cut short right before another key's section", "REGEDIT4\n\n" + first + "\n" + second, none,
         "REGEDIT4\n\n" + first + "\n\n" + second},
        {"cut short, then a value added after it", "REGEDIT4\n\n" + second + "\n" + first + "\n",
         [](KeyNode& t) {
             t.find({"M", "1"})->setValue("Status", Value::ofDword(2));
         },
         "REGEDIT4\n\n" + first + "\n\n\"Status\"=dword:00000002\n" + second + "\n"},
        {"cut short in a CRLF file, then moved before a later key",
         QByteArray("REGEDIT4\n\n" + second + "\n" + first + "\n").replace("\n", "\r\n"), none,
         QByteArray("REGEDIT4\n\n" + first + "\n\n" + second + "\n").replace("\n", "\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParsedHive h = parseHive(c.text, Root::LocalMachine);
        c.change(h.root);
        const QByteArray written = writeHive(h.root, Root::LocalMachine, h.layout);
        EXPECT_EQ(written.toStdString(), c.written.toStdString());
        const ParsedHive again = parseHive(written, Root::LocalMachine);
        // The same checks run on the tree as first read and changed, and on the one read back from
        // the rewrite.
        for (const ParsedHive* read : std::initializer_list<const ParsedHive*>{&h, &again}) {
            EXPECT_EQ(valueAt(read->root, "M\\2", "To"), Value::ofText("b"));
            EXPECT_EQ(valueAt(read->root, "M\\2", "Ready"), Value::ofDword(1));
            EXPECT_EQ(valueAt(read->root, "M\\1", "To"), Value::ofText("a"));
            EXPECT_EQ(valueAt(read->root, "M\\1", "Bin").type, Type::Other);
            // Ready belongs to M\2 alone; finding it here would mean the cut value had swallowed
            // the section line between them.
            EXPECT_FALSE(valueAt(read->root, "M\\1", "Ready").exists());
        }
        EXPECT_EQ(writeHive(again.root, Root::LocalMachine, again.layout), written)
            << "a second rewrite changes nothing";
    }
}

}  // namespace

namespace twreg_deep {

using namespace platform::reg;

// A section line naming a key `levels` deep below HKEY_LOCAL_MACHINE, every level "d".
QByteArray deepSection(int levels)
{
    // Two levels give [HKEY_LOCAL_MACHINE\d\d].
    QByteArray line = "[HKEY_LOCAL_MACHINE";
    for (int i = 0; i < levels; ++i)
        line += "\\d";
    return line + "]";
}

// A key deeper than the store allows is not read: its section and lines are kept as a damaged
// section's are, written back as they stood, and the rest of the hive reads and writes as ever.
TEST(RegFormat, KeysDeeperThanTheLimitAreKeptUnread)
{
    struct Case {
        const char* what;
        int levels;
        bool read;
    };
    // The limit itself is still allowed; one level more is refused.
    const QList<Case> cases = {
        {"at the limit", kMaxKeyDepth, true},
        {"one level too deep", kMaxKeyDepth + 1, false},
        {"twenty thousand levels", 20000, false},
    };
    const QByteArray good = "[HKEY_LOCAL_MACHINE\\K]\n\"Good\"=\"yes\"\n\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray deep = deepSection(c.levels) + "\n\"Deep\"=\"x\"\n";
        const QByteArray text = "REGEDIT4\n\n" + good + deep + "\n[HKEY_LOCAL_MACHINE\\L]\n";
        const ParsedHive h = parseHive(text, Root::LocalMachine);
        EXPECT_EQ(valueAt(h.root, "K", "Good"), Value::ofText("yes"));
        EXPECT_NE(key(h.root, "L"), nullptr);
        // find takes one list entry for each level, so the path is built as a list.
        QStringList path;
        for (int i = 0; i < c.levels; ++i)
            path << "d";
        const KeyNode* k = h.root.find(path);
        EXPECT_EQ(k != nullptr, c.read);
        EXPECT_EQ(k ? *k->value("Deep") : Value{}, c.read ? Value::ofText("x") : Value{});
        EXPECT_EQ(h.tooDeep.isEmpty(), c.read);
        if (!c.read) {
            EXPECT_EQ(h.root.find({"d"}), nullptr);  // no level of it is made
            // The section line and its value; the blank line is not counted.
            EXPECT_EQ(h.foreignLines, 2);
            EXPECT_TRUE(h.tooDeep.startsWith("HKEY_LOCAL_MACHINE\\d\\d\\d")) << h.tooDeep.left(40).toStdString();
            // The reported path is shortened: in full, 20000 levels would take 18 + 40000
            // characters.
            EXPECT_LT(h.tooDeep.size(), 200);
        }
        // Every line as it stood; a key read goes in name order, with its lines.
        const QByteArray written = writeHive(h.root, Root::LocalMachine, h.layout);
        // When the deep key is read, it moves before K, since d sorts first. The size and the
        // block are the same but the order is not, so the whole text is compared only for the
        // unread cases.
        EXPECT_EQ(written.size(), text.size());
        EXPECT_TRUE(written.contains("\n" + deep + "\n"));
        if (!c.read) {
            EXPECT_EQ(written, text);
        }
        const ParsedHive again = parseHive(written, Root::LocalMachine);
        EXPECT_EQ(writeHive(again.root, Root::LocalMachine, again.layout), written);
    }
}

// The levels above a section exist by it: a rewrite writes no sections of their own for them (so it
// is no larger than what it read), keeps those the file had, and a level left without subkeys
// keeps its key.
TEST(RegFormat, LevelsAboveASectionGetNoSectionsOfTheirOwn)
{
    struct Case {
        const char* what;
        QByteArray text;  // after the header
        QByteArray written;  // likewise
    };
    // A\B\C alone brings A and A\B into the tree without sections. When A has a section of its
    // own, even a later one in the file, that section is kept and moves before its subkey's, with
    // its value.
    const QList<Case> cases = {
        {"deep key alone", "[HKEY_LOCAL_MACHINE\\A\\B\\C]\n\"V\"=\"x\"\n",
         "[HKEY_LOCAL_MACHINE\\A\\B\\C]\n\"V\"=\"x\"\n"},
        {"a level with its own section", "[HKEY_LOCAL_MACHINE\\A\\B]\n\n[HKEY_LOCAL_MACHINE\\A\\B\\C]\n",
         "[HKEY_LOCAL_MACHINE\\A\\B]\n\n[HKEY_LOCAL_MACHINE\\A\\B\\C]\n"},
        {"the level's section after its subkey's (keys go in name order, each with its lines)",
         "[HKEY_LOCAL_MACHINE\\A\\B\\C]\n[HKEY_LOCAL_MACHINE\\A]\n\"V\"=dword:1\n",
         "[HKEY_LOCAL_MACHINE\\A]\n\"V\"=dword:1\n[HKEY_LOCAL_MACHINE\\A\\B\\C]\n"},
        {"foreign text after a deep key",
         "[HKEY_LOCAL_MACHINE\\A\\B]\n[HKEY_CURRENT_USER\\X]\n[HKEY_LOCAL_MACHINE\\A\\C]\n",
         "[HKEY_LOCAL_MACHINE\\A\\B]\n[HKEY_CURRENT_USER\\X]\n[HKEY_LOCAL_MACHINE\\A\\C]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedHive h = parseHive("REGEDIT4\n\n" + c.text, Root::LocalMachine);
        const QByteArray written = writeHive(h.root, Root::LocalMachine, h.layout);
        EXPECT_EQ(written.toStdString(), ("REGEDIT4\n\n" + c.written).toStdString());
        const ParsedHive again = parseHive(written, Root::LocalMachine);
        EXPECT_EQ(writeHive(again.root, Root::LocalMachine, again.layout), written);
    }

    ParsedHive h = parseHive("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A\\B\\C]\n", Root::LocalMachine);
    // Nothing below A\B is left to imply it, so it must now get its own section or the key would
    // vanish on the next read. A still gets none, because A\B implies it.
    ASSERT_TRUE(h.root.find({"A", "B"})->removeChild("C"));
    // No layout is passed, so the mark that a level is only implied must live in the tree itself.
    EXPECT_EQ(writeHive(h.root, Root::LocalMachine), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A\\B]\n\n");
}

// A tree of any depth is written, searched and dropped without recursion: a chain far deeper than
// a thread's stack could hold frames for.
TEST(RegFormat, ATreeOfAnyDepthCostsNoStack)
{
    constexpr int kLevels = 300000;
    // Held by pointer so that the test decides when the tree is destroyed.
    auto top = std::make_unique<KeyNode>();
    KeyNode* k = top.get();
    for (int i = 0; i < kLevels; ++i) {
        // Steps down from the last node instead of walking from the top, which keeps building the
        // chain linear.
        k = &k->ensureChild("k");
        // Without this mark each level would get its own section repeating the path above it:
        // about 2 × 300000² / 2, or 90 billion bytes.
        k->setImplied(true);
    }
    // The last key has no subkey to imply it, so it must be written itself.
    k->setImplied(false);
    k->setValue("V", Value::ofDword(1));
    const QByteArray written = writeHive(*top, Root::LocalMachine);
    // One section: the deepest key's.
    EXPECT_EQ(written.count('['), 1);
    // Each level adds two characters, the backslash and k, to the single section line: 600000 in
    // all.
    EXPECT_EQ(written.size(),
              qsizetype(QByteArray("REGEDIT4\n\n[HKEY_LOCAL_MACHINE]\n\"V\"=dword:00000001\n\n").size()) + 2 * kLevels);
    // Text on a level near the top, so the deletion below and the final drop also meet a node that
    // carries foreign lines.
    top->find({"k"})->addForeignLine("; kept");
    top->find({"k"})->foreignAfter().push_back("[HKEY_CURRENT_USER\\X]");
    // This is the long drop: levels 3 to 300000 go at once, 299998 nodes, and reset then frees the
    // two that remain and the top.
    ASSERT_TRUE(top->find({"k", "k"})->removeChild("k"));
    top.reset();
}

}  // namespace twreg_deep
