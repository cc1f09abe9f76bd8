// The port scan: its greeting reader as a table, and the scan against real servers on 127.0.0.1
// (an asyncio greeter, aiosmtpd over TLS and with STARTTLS, a small HTTP server).
#include "tests/support/main/reader_tellings.h"
#include "tests/support/lib/env_guard.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/system_tools.h"
#include "tests/support/lib/temp_folders.h"
#include "platform/seams/clock.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/settings/port_scan.h"
#include "twp/settings/reply_reader.h"
#include "twp/settings/ui/frm_port_scan.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace settings;

namespace {

// The scan is checked from the inside out: the reply reader and the address parser against tables,
// then single connection tests against live peers, then the window worked by keys and clicks. The
// live tests share one peer process, which reports a port for each named peer as a line of JSON;
// `at` and `box` turn such a name into a target or into text for a host box. The clock, waiter,
// prompter and certificate variables belong to the whole process, so they are set for each test
// and the three seams are reset after it. Host texts also outlive a window, which is why tests
// clear the boxes before they end.
TEST(ReplyReader, ReadsGreetingsAsTheScanDoes)
{
    // An unfinished reader is expected to report an empty reply, code 0 with no text. A first line
    // that neither ends the reading nor is dropped blocks what follows: after "199 hmm" the 220
    // line in the same chunk is not taken. "2zz" gets through although its code reads as 2, so the
    // limit of 200 isn't applied to the parsed number.
    const struct {
        const char* what;
        QList<QByteArray> chunks;
        bool finished;
        TcpReply reply;
    } cases[] = {
        {"one line", {"220 ready\r\n"}, true, {220, {}}},
        {"continuation lines", {"220-a\r\n220-b\r\n", "220 c\r\n"}, true, {220, {}}},
        {"split across reads", {"22", "0 re", "ady\r", "\n"}, true, {220, {}}},
        {"refusal", {"554 go away\r\n"}, true, {554, {}}},
        {"bare LF", {"250 ok\n"}, true, {250, {}}},
        {"bare CR", {"421 busy\r"}, true, {421, {}}},
        {"pop", {"+OK hello\r\n"}, true, {0, "+OK"}},
        {"pop error in small letters", {"+err no\r\n"}, true, {0, "+ERR"}},
        {"short lines dropped", {"\r\n\r\nab\n220 x\n"}, true, {220, {}}},
        {"a LF before a CR ends the line at the CR", {"ab\n220 x\r\n"}, false, {}},
        {"three characters and CR LF wait", {"abc\r\n220 x\r\n"}, false, {}},
        {"no line end yet", {"220 ready"}, false, {}},
        {"code below 200 waits", {"199 hmm\r\n220 x\r\n"}, false, {}},
        {"a word waits", {"hello there\r\n220 x\r\n"}, false, {}},
        {"letters after a 2 count as text", {"2zz x\r\n"}, true, {2, {}}},
    };
    for (const auto& c : cases) {
        ReplyReader r;
        // Chunks go in one at a time, as reads from a socket would. A bare CR already ends a line,
        // so the split greeting is complete at "ady\r", and the "\n" that comes after it must not
        // disturb the reply.
        for (const QByteArray& chunk : c.chunks)
            r.add(chunk);
        EXPECT_EQ(r.finished(), c.finished) << c.what;
        EXPECT_EQ(r.reply(), c.reply) << c.what;
    }
}

TEST(ScanTargets, HostAndOptionalPort)
{
    // There are three outcomes: no target at all for blank text, which means nothing to test; a
    // default `ScanTarget` for text that can't be used, such as port 0 or 70000; and otherwise a
    // host with its port, 25 where none was typed. The brackets round an IPv6 address are dropped
    // from the host.
    const struct {
        const char* text;
        std::optional<ScanTarget> target;
    } cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"mail.example.org", ScanTarget{"mail.example.org", 25}},
        {" 127.0.0.1:2525 ", ScanTarget{"127.0.0.1", 2525}},
        {"[::1]:26", ScanTarget{"::1", 26}},
        {"[::1]", ScanTarget{"::1", 25}},
        {"host:0", ScanTarget{}},
        {"host:70000", ScanTarget{}},
        {"host:x", ScanTarget{}},
        {"host:", ScanTarget{}},
        {":25", ScanTarget{}},
        {"two words", ScanTarget{}},
        {"http://host/", ScanTarget{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_target(c.text, 25), c.target) << c.text;
}

// The servers, started once for all the tests here; their certificate is trusted through
// SSL_CERT_FILE as an OpenSSL program would take it.
class PortScanPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folders = new twtest::TempFolders;
        s_cert = s_folders->path("local.pem");
        const QString key = s_folders->path("local.key");
        QProcess openssl;
        openssl.start(twtest::systemTool("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                       "2", "-subj", "/CN=scan.test", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout",
                       key, "-out", s_cert});
        openssl.waitForFinished(30000);
        ASSERT_EQ(openssl.exitCode(), 0);
        s_peers = new QProcess;
        // The script's errors go to the test's own output, while its standard output stays
        // readable here for the line with the ports.
        s_peers->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        s_peers->start("/usr/bin/python3",
                       {QString(TW_SOURCE_DIR) + "/tests/settings_ui/peers/scan_peers.py", s_cert, key});
        ASSERT_TRUE(s_peers->waitForStarted(30000));
        // The loop also ends when the script exits or stays quiet for 60 s; the line read is then
        // empty, parses to no object and fails the check below.
        while (!s_peers->canReadLine() && s_peers->waitForReadyRead(60000)) {}
        const QJsonObject ports = QJsonDocument::fromJson(s_peers->readLine()).object();
        ASSERT_FALSE(ports.isEmpty());
        for (auto it = ports.begin(); it != ports.end(); ++it)
            s_ports[it.key()] = quint16(it.value().toInt());
    }
    static void TearDownTestSuite()
    {
        // The process is still null if making the certificate failed. Otherwise it gets 10 s to
        // end once its input is closed, and is killed after that.
        if (s_peers) {
            s_peers->closeWriteChannel();
            if (!s_peers->waitForFinished(10000))
                s_peers->kill();
            delete s_peers;
            s_peers = nullptr;
        }
        delete s_folders;
        s_folders = nullptr;
    }

    void SetUp() override
    {
        // The peer process is created only after the certificate was made, so a null pointer here
        // means that step failed.
        ASSERT_NE(s_peers, nullptr);
        ASSERT_TRUE(QSslSocket::supportsSsl());
        platform::setWaiter(nullptr);
        platform::setPrompter(&prompter);
        env.set("SSL_CERT_FILE", s_cert.toUtf8());
        // A directory set in the developer's environment must not add certificates of its own to
        // the one named above.
        env.unset("SSL_CERT_DIR");
    }
    void TearDown() override
    {
        // The prompter is a member of this fixture, and fake clocks and waiters are locals of the
        // tests, so none of these pointers may stay installed for the next test.
        platform::setPrompter(nullptr);
        platform::setWaiter(nullptr);
        platform::setClock(nullptr);
    }

    static ScanTarget at(const char* peer) { return {"127.0.0.1", s_ports.at(peer)}; }
    static QString box(const char* peer) { return "127.0.0.1:" + QString::number(s_ports.at(peer)); }
    // A port with nothing behind it.
    static quint16 closedPort()
    {
        // Port 0 lets the system pick a free port. The server closes as the function returns, so a
        // connection to that number finds no listener.
        QTcpServer s;
        EXPECT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        return s.serverPort();
    }

    static twtest::TempFolders* s_folders;
    static QProcess* s_peers;
    static QString s_cert;
    static std::map<QString, quint16> s_ports;
    twtest::EnvGuard env;
    platform::ScriptedPrompter prompter;
};

twtest::TempFolders* PortScanPeers::s_folders = nullptr;
QProcess* PortScanPeers::s_peers = nullptr;
QString PortScanPeers::s_cert;
std::map<QString, quint16> PortScanPeers::s_ports;

TEST_F(PortScanPeers, GreetingsCountOnlyAs220)
{
    PortScan scan;
    // The reply comes back as it was read, 554 and "+OK" included; deciding that only 220 counts
    // is left to the caller, as the window shows when it leaves the "refuse" box unticked.
    EXPECT_EQ(scan.greeting_test(at("multi")), (TcpReply{220, {}}));
    EXPECT_EQ(scan.greeting_test(at("refuse")), (TcpReply{554, {}}));
    EXPECT_EQ(scan.greeting_test(at("pop")), (TcpReply{0, "+OK"}));
    EXPECT_EQ(scan.greeting_test({"127.0.0.1", closedPort()}), (TcpReply{}));
    // A greeting and a hang-up: the greeting counts when it was read before the hang-up was seen;
    // a connection the peer ended is never taken for a lost one.
    const TcpReply closing = scan.greeting_test(at("close"));
    EXPECT_TRUE(closing.code == 220 || closing.code == 0) << closing.code;
}

TEST_F(PortScanPeers, AGreetingTooLateOrNeverIsNoGreeting)
{
    // The fake waiter counts the time waited without the test spending it, so two timeouts of 15 s
    // don't hold up the run.
    platform::FakeClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    platform::FastWaiter waiter(clock);
    platform::setClock(&clock);
    platform::setWaiter(&waiter);
    PortScan scan;
    EXPECT_EQ(scan.greeting_test(at("late")).code, 0);  // 15 s pass before its 16
    EXPECT_EQ(scan.greeting_test(at("mute")).code, 0);
    // Two full waits of 15 s make 30000 ms; a smaller total would mean that a test gave up early,
    // for instance on a refused connection.
    EXPECT_GE(waiter.totalWaitedMs(), 30000);
}

TEST_F(PortScanPeers, MailSessionsOpenOnlyWithTheirOwnEncryption)
{
    PortScan scan;
    // The flag selects the kind of encryption: true expects TLS from the first byte, false starts
    // in plain text and changes over with STARTTLS.
    EXPECT_TRUE(scan.smtp_open(at("tls"), true));
    EXPECT_TRUE(scan.smtp_open(at("starttls"), false));
    EXPECT_FALSE(scan.smtp_open(at("starttls"), true));  // no TLS from the first byte there
    EXPECT_FALSE(scan.smtp_open(at("refuse"), false));
    EXPECT_FALSE(scan.smtp_open({"127.0.0.1", closedPort()}, true));
    // The peers run on unchanged and the same `scan` is used, so these sessions fail only because
    // the client no longer accepts the certificate. It also shows that the variable is looked at
    // again for later sessions.
    env.unset("SSL_CERT_FILE");  // a certificate nobody vouches for
    EXPECT_FALSE(scan.smtp_open(at("tls"), true));
    EXPECT_FALSE(scan.smtp_open(at("starttls"), false));
}

TEST_F(PortScanPeers, AnHttpReplyCountsWhenItHasABody)
{
    PortScan scan;
    EXPECT_TRUE(scan.http_fetch(at("http")));
    EXPECT_FALSE(scan.http_fetch(at("http_empty")));
    EXPECT_FALSE(scan.http_fetch({"127.0.0.1", closedPort()}));
}

TEST_F(PortScanPeers, TheWindowTicksWhatAnswersAndTestsOnlyWhatWasTyped)
{
    {
        frmPortScan w;
        // The usual 465 and 587 would not lead to the peers, so their reported ports are set on
        // the scan itself; the other three tests take theirs from the host boxes. The captions
        // checked next still show the usual numbers, as they change only with a scan.
        w.scan().ports().ssl_tls = s_ports.at("tls");
        w.scan().ports().start_tls = s_ports.at("starttls");
        w.show();
        const char* const usual[kPortTests] = {"Port 25 (SMTP)", "Port 465 (SSL/TLS)", "Port 587 (STARTTLS)",
                                               "Port 80 (WCTP)", "Port 444 (SNPP)"};
        for (int i = 0; i < kPortTests; ++i) {
            EXPECT_FALSE(w.chkTest[size_t(i)]->isEnabled());
            EXPECT_EQ(w.chkTest[size_t(i)]->text(), usual[i]);
        }
        EXPECT_FALSE(w.barBusy->isVisible());
        EXPECT_TRUE(w.txtSmtpHost->text().isEmpty());
        w.txtSmtpHost->setText(box("multi"));
        w.txtWctpHost->setText(box("http"));
        w.txtSnppHost->setText(box("refuse"));
        // Key presses and focus checks need an active window, and the result is announced where
        // the focus is.
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.btnScan->setFocus(Qt::TabFocusReason);
        // The hint is kept to compare with later, since announcing the result must not replace a
        // control's own description.
        const QString hint = w.txtSmtpHost->accessibleDescription();
        twtest::ReaderTellings reader;
        // The key click returns only when the scan has ended, so the results can be checked
        // straight away.
        QTest::keyClick(w.btnScan, Qt::Key_Space);
        // An enabled box means that its test ran, a ticked one that it succeeded. SNPP ends up
        // enabled but unticked, because its peer greets with 554.
        const bool expected[kPortTests] = {true, true, true, true, false};
        // Each box names the port its test tried, not the usual one.
        const char* const peers[kPortTests] = {"multi", "tls", "starttls", "http", "refuse"};
        const char* const protocols[kPortTests] = {"SMTP", "SSL/TLS", "STARTTLS", "WCTP", "SNPP"};
        for (int i = 0; i < kPortTests; ++i) {
            EXPECT_TRUE(w.chkTest[size_t(i)]->isEnabled()) << i;
            EXPECT_EQ(w.chkTest[size_t(i)]->isChecked(), expected[i]) << i;
            EXPECT_EQ(w.chkTest[size_t(i)]->text(),
                      QString("Port %1 (%2)").arg(s_ports.at(peers[i])).arg(protocols[i]));
        }
        EXPECT_FALSE(w.barBusy->isVisible());
        // The result is told to a screen reader, once, where the user is, on Scan; no control keeps it.
        EXPECT_EQ(QApplication::focusWidget(), w.btnScan);
        EXPECT_EQ(w.btnScan->accessibleDescription(), QString());
        EXPECT_EQ(w.txtSmtpHost->accessibleDescription(), hint);
        EXPECT_EQ(
            reader.told(),
            QStringList{
                QString("Scan done. Reached: Port %1 (SMTP), Port %2 (SSL/TLS), Port %3 (STARTTLS), Port %4 (WCTP). "
                        "Not reached: Port %5 (SNPP).")
                    .arg(s_ports.at("multi"))
                    .arg(s_ports.at("tls"))
                    .arg(s_ports.at("starttls"))
                    .arg(s_ports.at("http"))
                    .arg(s_ports.at("refuse"))});
        QPixmap picture = w.grab();
        EXPECT_FALSE(picture.isNull());
        if (!qEnvironmentVariable("TW_SCREENSHOT_DIR").isEmpty())
            picture.save(qEnvironmentVariable("TW_SCREENSHOT_DIR") + "/frmPortScan.png");
        QTest::mouseClick(w.btnClose, Qt::LeftButton);
    }
    // The boxes are remembered for the run; a cleared box skips its test and no connection is made.
    int made = 0;
    frmPortScan w;
    EXPECT_EQ(w.txtSmtpHost->text(), box("multi"));
    EXPECT_EQ(w.txtSnppHost->text(), box("refuse"));
    // The new scan makes its connections through a factory that counts them. `made` is declared
    // before the window, so it outlives the scan that refers to it.
    w.scan() = PortScan([&] {
        ++made;
        return std::make_unique<common::SocketTcpControl>();
    });
    w.txtSmtpHost->clear();
    w.txtWctpHost->clear();
    w.txtSnppHost->clear();
    w.show();
    QTest::mouseClick(w.btnScan, Qt::LeftButton);
    EXPECT_EQ(made, 0);
    for (QCheckBox* b : w.chkTest)
        EXPECT_FALSE(b->isChecked());
    EXPECT_TRUE(prompter.shown().empty());

    w.txtWctpHost->setText("http://somewhere/");
    QTest::mouseClick(w.btnScan, Qt::LeftButton);
    // An empty box is passed over in silence, but text that can't be parsed brings up a message,
    // and the scan stops before any connection is made.
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, frmPortScan::kBadHostText);
    EXPECT_EQ(made, 0);
    // Host texts are remembered for the run, so the bad address would otherwise turn up in the
    // next window that opens.
    w.txtWctpHost->clear();
    w.reject();
}

TEST_F(PortScanPeers, ClosingTheWindowEndsTheScanAndItsConnection)
{
    frmPortScan w;
    // The second host would answer, so its SNPP box would become enabled if the scan went on past
    // the first test.
    w.txtSmtpHost->setText(box("mute"));  // would keep the first test waiting 15 s
    w.txtSnppHost->setText(box("multi"));
    w.show();
    // While the silent host keeps the scan waiting, the window shows that it works.
    bool busy = false;
    // The timer fires while the click below is still being handled, because the scan lets events
    // through as it waits. The normal waiter is in use here, and 300 ms falls well within the 15
    // s. The flag is noted before closing, which is the last moment it can be seen.
    QTimer::singleShot(300, &w, [&] {
        busy = w.barBusy->isVisible();
        w.close();
    });
    QTest::mouseClick(w.btnScan, Qt::LeftButton);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.scan().scanning());
    // Nothing ran after the first test.
    EXPECT_FALSE(w.chkTest[size_t(PortTest::SslTls)]->isEnabled());
    EXPECT_FALSE(w.chkTest[size_t(PortTest::Snpp)]->isEnabled());
    w.txtSmtpHost->clear();
    w.txtSnppHost->clear();
    w.reject();  // the boxes are remembered as they were left
}

// A host that takes the connection and never says a word keeps a test waiting up to 20 s: Stop,
// Close and Escape each end the scan at once, with its connection dropped.
TEST_F(PortScanPeers, StopCloseAndEscapeEndAScanThatWaitsOnASilentHost)
{
    enum class Ends { Stop, Close, Escape };
    const struct {
        const char* what;
        Ends by;
        bool stays_open;
    } cases[] = {{"Stop", Ends::Stop, true}, {"Close", Ends::Close, false}, {"Escape", Ends::Escape, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own clock and waiter, so the waited time starts afresh.
        platform::FakeClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        platform::FastWaiter waiter(clock);
        platform::setClock(&clock);
        platform::setWaiter(&waiter);
        // This server lives in the test's own thread, so it can take the connection only while the
        // waiting scan lets events run.
        QTcpServer silent;  // accepts, never replies
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
        frmPortScan w;
        w.txtSmtpHost->setText("127.0.0.1:" + QString::number(silent.serverPort()));
        w.txtSnppHost->setText(box("multi"));
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

        // Once the silent host holds the connection, the user ends the scan from the keyboard.
        QPointer<QTcpSocket> peer;
        bool closeUsable = false;
        QString scanCaption;
        // The value stays at -1 unless the key handler ran, which tells a scan that was ended by
        // the user from one that never reached the server.
        qint64 waitedAtKey = -1;
        QObject::connect(&silent, &QTcpServer::newConnection, &w, [&] {
            peer = silent.nextPendingConnection();
            // The key press is put off to the next turn of the event loop, so the scan isn't ended
            // from inside the server's own signal.
            QTimer::singleShot(0, &w, [&] {
                closeUsable = w.btnClose->isEnabled();
                scanCaption = QString(w.btnScan->text()).remove('&');
                waitedAtKey = waiter.totalWaitedMs();
                if (c.by == Ends::Stop && !qEnvironmentVariable("TW_SCREENSHOT_DIR").isEmpty())
                    w.grab().save(qEnvironmentVariable("TW_SCREENSHOT_DIR") + "/frmPortScan_scanning.png");
                // Only Close needs the focus moved. For Stop it is still on the scan button, whose
                // caption has changed, so Space presses that button a second time; Escape works
                // from wherever the focus is.
                if (c.by == Ends::Close)
                    w.btnClose->setFocus(Qt::TabFocusReason);
                QTest::keyClick(QApplication::focusWidget(), c.by == Ends::Escape ? Qt::Key_Escape : Qt::Key_Space);
            });
        });
        w.btnScan->setFocus(Qt::TabFocusReason);
        twtest::ReaderTellings reader;
        QTest::keyClick(w.btnScan, Qt::Key_Space);

        ASSERT_GE(waitedAtKey, 0) << "the scan never reached the silent host";
        EXPECT_TRUE(closeUsable);
        EXPECT_EQ(scanCaption, "Stop");
        // Time is counted by the waiter from the moment of the key. Less than 1000 ms of it may
        // pass, where letting the test run out would take many seconds.
        EXPECT_LT(waiter.totalWaitedMs() - waitedAtKey, 1000);
        EXPECT_FALSE(w.scan().scanning());
        EXPECT_EQ(w.isVisible(), c.stays_open);
        // Only the first test ran; the window is as it was before the scan.
        EXPECT_TRUE(w.chkTest[size_t(PortTest::Smtp)]->isEnabled());
        EXPECT_FALSE(w.chkTest[size_t(PortTest::Smtp)]->isChecked());
        EXPECT_FALSE(w.chkTest[size_t(PortTest::SslTls)]->isEnabled());
        EXPECT_FALSE(w.chkTest[size_t(PortTest::Snpp)]->isEnabled());
        EXPECT_FALSE(w.barBusy->isVisible());
        EXPECT_EQ(QString(w.btnScan->text()).remove('&'), "Scan");
        EXPECT_TRUE(w.btnScan->isEnabled());
        EXPECT_TRUE(w.btnClose->isEnabled());
        // Only Stop leaves a window open, so only there can the focus be checked and the message
        // be expected.
        if (c.stays_open) {
            EXPECT_EQ(QApplication::focusWidget(), w.btnScan);
            EXPECT_EQ(reader.told(), QStringList{"Scan stopped."});
        }
        // The silent host sees the connection go.
        ASSERT_TRUE(peer);
        // The server's side learns of the hang-up through events, so the check has to wait for
        // them; a deleted socket counts as disconnected too.
        EXPECT_TRUE(platform::waiter().waitUntil(
            [&] { return !peer || peer->state() == QAbstractSocket::UnconnectedState; }, 1000));
        w.txtSmtpHost->clear();
        w.txtSnppHost->clear();
        w.reject();
        // The clock and waiter die with this pass of the loop, so they are taken out before it
        // ends.
        platform::setWaiter(nullptr);
        platform::setClock(nullptr);
    }
}

}  // namespace
