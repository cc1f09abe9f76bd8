// The fax modem over the real efix and efax, with a Class 2 / 2.0 fax modem on a pty as the far
// side: the statuses a call reports, what the far side received (decoded and compared with the
// text as efix lays it out), and how a call that cannot go through ends. These run on the real
// clock, as efax does.
#include "tests/support/lib/fax_modem_peer.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/system_tools.h"
#include "tests/support/lib/temp_folders.h"

#include "platform/seams/wait.h"
#include "twpdial/fax/efax_modem.h"
#include "twpdial/fax/fax_document.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace faxtest {
namespace {

using twtest::FaxModemPeer;

// Text goes through `pages()`, where efix turns it into page files, and then through `call()`,
// where efax sends them to a `FaxModemPeer` over its device path. Meanwhile `onStatus` collects
// the status codes. One `modem` serves all calls of a test, so a test with several calls releases
// it after each one and clears `codes` before the next.
class EfaxModemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWTEST_NEED_TOOLS("efax", "efix");
        // With no waiter of a test's own installed, `waitUntil` follows the real clock, which is
        // the one efax runs on.
        platform::setWaiter(nullptr);
        work = folders.path(QStringLiteral("work"));
        pagesFolder = folders.path(QStringLiteral("pages"));
        QDir().mkpath(work);
        QDir().mkpath(pagesFolder);
        // Codes are appended in the order they arrive and never cleared here, so a second call in
        // the same test would otherwise add to those of the first.
        modem.onStatus = [this](const twpdial::FaxStatus& s) { codes << s.code; };
    }

    // Writes the text to `fax.txt` in the work folder, replacing any earlier one, and returns the
    // page files made from it. A failed conversion is reported with EXPECT, as gtest's ASSERT
    // cannot be used in a function that returns a value.
    QStringList pages(const QByteArray& text)
    {
        const QString file = QDir(work).filePath(QStringLiteral("fax.txt"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        QString problem;
        const QStringList out = modem.convert(file, pagesFolder, &problem);
        EXPECT_FALSE(out.isEmpty()) << problem.toStdString();
        return out;
    }
    // Runs the call until efax has ended (bounded).
    bool call(const FaxModemPeer& peer, int faxClass, const QStringList& files, int ms = 60000)
    {
        // The init string goes in without its "AT"; the far side sees it as ATZ. `start` returns
        // while the call is still running, so the end is awaited through `lineState()`, which
        // becomes 1. The result is false if that takes longer than `ms`.
        modem.start({peer.devicePath(), faxClass, QStringLiteral("Z"), QStringLiteral("5551234"), files});
        return platform::waiter().waitUntil([&] { return modem.lineState() == 1; }, ms);
    }

    twtest::TempFolders folders;
    QString work;
    QString pagesFolder;
    twpdial::EfaxModem modem;
    QList<int> codes;
};

// Sends one page in each class and compares what the far side decoded with a rendering of the same
// text made apart from the call.
TEST_F(EfaxModemTest, AFaxGoesThroughInBothClassesAndShowsTheText)
{
    const QByteArray text = twpdial::fax_file_bytes(
        QStringLiteral("To: Bob Smith\r\nFrom: Ops\r\n\r\nDisk full on db1"));
    const QStringList files = pages(text);
    ASSERT_EQ(files.size(), 1);
    const std::optional<twtest::Bitmap> expected = twtest::render_fax_text(text, work);
    ASSERT_TRUE(expected);

    // Value 3 stands for Class 2.0, which is why the far side must report `classTwoZero()` for 3
    // and not for 2.
    for (const int faxClass : {2, 3}) {
        SCOPED_TRACE(faxClass);
        codes.clear();
        // A new far side for each round, so the number, commands and pages it holds belong to this
        // call alone.
        FaxModemPeer peer;
        ASSERT_TRUE(peer.isValid());
        ASSERT_TRUE(call(peer, faxClass, files));
        // 6 comes with dialling and 16 with the end of the call. In the test below a busy number
        // never gets to 7 and a line dropped during the page never gets to 18, so the whole
        // sequence stands for a completed fax.
        EXPECT_EQ(codes, (QList<int>{6, 7, 18, 16}));
        EXPECT_EQ(modem.status().error, 0);
        EXPECT_EQ(peer.dialled(), QByteArray("5551234"));
        EXPECT_TRUE(peer.commands().contains("ATZ"));
        EXPECT_EQ(peer.classTwoZero(), faxClass == 3);
        ASSERT_EQ(peer.pages().size(), 1);
        const std::optional<twtest::Bitmap> received = twtest::decode_fax_page(peer.pages().front(), work);
        ASSERT_TRUE(received);
        EXPECT_TRUE(twtest::page_shows(*received, *expected));
        modem.release();
    }
}

// Three calls that fail at different stages: at dialling, in the middle of the page, and with no
// answer at all. The pages are converted once and used for all three.
TEST_F(EfaxModemTest, CallsThatDoNotGoThrough)
{
    const QStringList files = pages("Hello\r\n");
    {
        SCOPED_TRACE("busy");
        FaxModemPeer peer(FaxModemPeer::Dial::Busy);
        ASSERT_TRUE(call(peer, 2, files));
        EXPECT_EQ(codes, (QList<int>{6, 16}));
        EXPECT_EQ(modem.status().error, 1);  // efax: busy, try again later
        EXPECT_EQ(modem.status().description, QStringLiteral("number busy or modem in use"));
        modem.release();
    }
    {
        SCOPED_TRACE("dropped during the page");
        codes.clear();
        FaxModemPeer peer(FaxModemPeer::Dial::DropDuringPage);
        ASSERT_TRUE(call(peer, 2, files));
        // The end code must come and 18 must not. The codes between, and the exact error number,
        // are left open.
        EXPECT_EQ(codes.last(), 16);
        EXPECT_FALSE(codes.contains(18));
        EXPECT_NE(modem.status().error, 0);
        modem.release();
    }
    {
        SCOPED_TRACE("silence: the abort ends the call");
        codes.clear();
        FaxModemPeer peer(FaxModemPeer::Dial::Silence);
        // Started directly and not through `call()`, which would wait for an end that a silent far
        // side does not bring. This call also covers class 1 and an empty init string.
        modem.start({peer.devicePath(), 1, {}, QStringLiteral("5551234"), files});
        // Waiting until the number has reached the far side makes sure that the abort meets a call
        // in progress and not a program that is still starting.
        ASSERT_TRUE(platform::waiter().waitUntil([&] { return !peer.dialled().isEmpty(); }, 20000));
        EXPECT_EQ(modem.lineState(), 0);
        EXPECT_EQ(modem.status().code, 6);
        modem.abort();
        // The limit is `kKillAfterMs` plus five seconds, so an end that takes that whole interval
        // still counts.
        ASSERT_TRUE(platform::waiter().waitUntil([&] { return modem.lineState() == 1; },
                                                 twpdial::EfaxModem::kKillAfterMs + 5000));
        EXPECT_EQ(codes.last(), 16);
        EXPECT_NE(modem.status().error, 0);
        modem.release();
    }
}

// With program names that do not exist, both steps must fail by reporting: `convert` returns no
// pages and names the program, and `start` ends the call with an error.
TEST_F(EfaxModemTest, MissingProgramsAreReportedNotRun)
{
    twpdial::EfaxModem missing(QStringLiteral("no-such-efix"), QStringLiteral("no-such-efax"));
    QString problem;
    EXPECT_TRUE(missing.convert(QDir(work).filePath(QStringLiteral("x.txt")), pagesFolder, &problem).isEmpty());
    EXPECT_TRUE(problem.contains(QStringLiteral("no-such-efix")));
    QList<int> seen;
    missing.onStatus = [&](const twpdial::FaxStatus& s) { seen << s.code; };
    missing.start({QStringLiteral("/dev/null"), 1, {}, QStringLiteral("1"), {QStringLiteral("/nothing")}});
    // There is no waiting before this check, so the end must be reported from within `start`
    // itself. The lack of a 6 shows that dialling was never announced.
    EXPECT_EQ(seen, (QList<int>{16}));  // nothing dialled
    EXPECT_EQ(missing.lineState(), 1);
    EXPECT_NE(missing.status().error, 0);
}

// A port efax cannot open: the call ends without "Dialing" ever being said, with efax's reason,
// and a port the user is refused says which group may use it. The refusal is played by a stand-in
// for efax that prints efax's own lines (these tests run as root, whom no port refuses).
TEST_F(EfaxModemTest, APortThatCannotBeOpenedIsNeverDialledAndSaysWhy)
{
    const QString refusing = QDir(work).filePath(QStringLiteral("efax-refused"));
    {
        QFile script(refusing);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // efax is called with "-d" and the device first, so `$2` in the script is the port's path.
        // The exit status 2 is the error number expected below.
        script.write("#!/bin/sh\n"
                     "echo 'efax: 13:07 compiled May 12 2022 04:16:23'\n"
                     "echo \"efax: 13:07 Error: can't open serial port $2: Permission denied\"\n"
                     "echo 'efax: 13:07 done, returning 2 (unrecoverable error)'\n"
                     "exit 2\n");
        // The script must be complete and closed before it is run, since Linux refuses to execute
        // a file that is still open for writing. It also needs the execute permission, which a
        // newly created file does not have.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString missingPort = QDir(work).filePath(QStringLiteral("no-such-tty"));
    // The first case runs the real efax on a path that does not exist, the second the script. Both
    // descriptions keep efax's reason without its name, time and "Error:", and only the refusal
    // has the advice about the group added.
    const struct {
        const char* what;
        QString efax;
        QString device;
        QString description;
    } cases[] = {
        {"no such device", QStringLiteral("efax"), missingPort,
         QStringLiteral("can't open serial port ") + missingPort + QStringLiteral(": No such file or directory")},
        {"refused", refusing, QStringLiteral("/dev/null"),
         QStringLiteral("can't open serial port /dev/null: Permission denied; to use the port, this user must be a "
                        "member of the group \"dialout\" (an administrator runs \"adduser <user> dialout\"; the "
                        "user then logs in again)")},
    };
    const QStringList files = pages("Hello\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This local `modem` hides the fixture's, which has only made the pages, so that each case
        // can name its own efax.
        twpdial::EfaxModem modem(QStringLiteral("efix"), c.efax);
        QStringList said;
        // Texts are collected here and not codes, so a "Dialing" would show up as an extra entry
        // before "Call ended".
        modem.onStatus = [&](const twpdial::FaxStatus& s) { said << s.text; };
        modem.start({c.device, 2, QStringLiteral("Z"), QStringLiteral("5551234"), files});
        ASSERT_TRUE(platform::waiter().waitUntil([&] { return modem.lineState() == 1; }, 20000));
        EXPECT_EQ(said, QStringList{QStringLiteral("Call ended")});
        EXPECT_EQ(modem.status().error, 2);
        EXPECT_EQ(modem.status().description, c.description);
        modem.release();
    }
}

}  // namespace
}  // namespace faxtest
