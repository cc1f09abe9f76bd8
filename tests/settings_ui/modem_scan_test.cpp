// The modem scan against fake modems on ptys: which ports it finds, which it never opens, and the
// window that shows it.
#include "settings_ui_fixture.h"

#include "common/modcomm.h"
#include "tests/support/main/reader_tellings.h"
#include "tests/support/lib/fake_modem.h"
#include "twp/settings/modem_scan.h"
#include "twp/settings/ui/frm_modem_scan.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace settings;
using settings_ui_test::SettingsDb;
using settings_ui_test::show_active;
using twtest::FakeModem;

namespace {

TEST(PortGuard, LockFileNamesAndContents)
{
    EXPECT_EQ(uucp_lock_name("/dev/ttyS0"), "LCK..ttyS0");
    EXPECT_EQ(uucp_lock_name("/dev/pts/3"), "LCK..pts_3");
    EXPECT_EQ(uucp_lock_name("/dev/serial/by-id/usb-x"), "LCK..serial_by-id_usb-x");
    const qint32 binary = 4321;
    const struct {
        QByteArray content;
        long pid;
    } cases[] = {
        {"      1234\n", 1234}, {"99", 99},  {"", 0},
        {"garbage\n", 0},       {"-5\n", 0}, {QByteArray(reinterpret_cast<const char*>(&binary), 4), 4321},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uucp_lock_pid(c.content), c.pid) << c.content.toStdString();
}

// COM 1..16: the fakes' ptys where a test put a modem, nothing anywhere else.
class ModemScanTest : public SettingsDb {
protected:
    void SetUp() override
    {
        SettingsDb::SetUp();
        ASSERT_TRUE(locks.isValid());
        common::modCOMM::setPortPathResolver([this](int n) {
            const auto it = modems.find(n);
            return it != modems.end() ? it->second->devicePath() : locks.path() + "/no-such-tty" + QString::number(n);
        });
        places.lock_folder = locks.path();
    }
    void TearDown() override
    {
        common::modCOMM::setPortPathResolver({});
        for (int n = 1; n <= kScanPorts; ++n)
            EXPECT_FALSE(common::modCOMM::comm_port_open(n)) << n;
        modems.clear();
        SettingsDb::TearDown();
    }

    FakeModem& modem(int n)
    {
        auto& m = modems[n];
        m = std::make_unique<FakeModem>();
        EXPECT_TRUE(m->isValid());
        return *m;
    }

    // The scan, opening fake modems' ports so that their answers count on fake time; records
    // every port it made and whether the scan's lock file stood while it did.
    ModemScan scan()
    {
        return ModemScan(
            [this](int n) -> std::unique_ptr<common::ModemPort> {
                made.push_back(n);
                lockedWhileMade.push_back(
                    QFile::exists(places.lock_folder + "/" + uucp_lock_name(common::modCOMM::PortPath(n))));
                if (onMake)
                    onMake(n);
                const auto it = modems.find(n);
                if (it != modems.end())
                    return std::make_unique<twtest::FakeModemPort>(n, *it->second);
                return std::make_unique<common::CommModemPort>(n);
            },
            places);
    }

    QTemporaryDir locks;
    PortLockPlaces places;
    std::map<int, std::unique_ptr<FakeModem>> modems;
    std::vector<int> made;
    std::vector<bool> lockedWhileMade;
    std::function<void(int)> onMake;
};

TEST_F(ModemScanTest, FindsTheModemsThatAnswerAndNothingElse)
{
    modem(3);  // "OK"
    modem(5).setVerbose(false);  // numeric: "0"
    modem(7).on("AT", FakeModem::Reply::silence());
    modem(9).on("AT", FakeModem::Reply::ok().after(3500));  // too late
    modem(10).on("AT", FakeModem::Reply::raw("\r\nok\r\n"));  // small letters count too
    const std::vector<int> found = scan().run();
    EXPECT_EQ(found, (std::vector<int>{3, 5, 10}));
    for (int n : {3, 5, 7, 9, 10})
        EXPECT_EQ(modems[n]->commands(), QList<QByteArray>{"AT"}) << n;
    // Missing devices are passed over without being opened.
    EXPECT_EQ(made, (std::vector<int>{3, 5, 7, 9, 10}));
    EXPECT_EQ(lockedWhileMade, std::vector<bool>(5, true));
    EXPECT_TRUE(QDir(locks.path()).entryList(QDir::Files).isEmpty());  // and released
}

TEST_F(ModemScanTest, APortInUseIsNeverOpened)
{
    FakeModem& locked = modem(2);
    FakeModem& held = modem(4);
    modem(6);
    // A lock file of a live process (this one), and a lock file left by a process that ended.
    QFile lock(locks.path() + "/" + uucp_lock_name(locked.devicePath()));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(qlonglong(::getpid())).rightJustified(10, ' ') + "\n");
    lock.close();
    QFile stale(locks.path() + "/" + uucp_lock_name(modems[6]->devicePath()));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("    999999\n");
    stale.close();
    // Another program holds the device (as the delivery engine holds its port).
    const int fd = ::open(QFile::encodeName(held.devicePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(port_use(held.devicePath(), places), PortUse::Held);
    EXPECT_EQ(port_use(locked.devicePath(), places), PortUse::Locked);
    EXPECT_EQ(port_use("/dev/null", places), PortUse::Free);
    EXPECT_EQ(port_use(locks.path(), places), PortUse::NotADevice);

    const std::vector<int> found = scan().run();
    ::close(fd);
    EXPECT_EQ(found, std::vector<int>{6});
    EXPECT_EQ(made, std::vector<int>{6});
    EXPECT_TRUE(locked.commands().isEmpty());
    EXPECT_TRUE(held.commands().isEmpty());
    EXPECT_TRUE(lock.exists());  // another's lock stays
}

// While a port is tested its box is enabled, and so marks it; the boxes of the ports still to
// come stay disabled. The window waits as a whole meanwhile: Scan and Close look disabled and
// nothing the user types reaches it (Escape would end the scan).
TEST_F(ModemScanTest, TheBoxOfThePortUnderTestIsShownWhileTheWindowWaits)
{
    modem(2);
    modem(4).on("AT", FakeModem::Reply::silence());
    modem(6);
    frmModemScan w;
    w.set_scan(scan());
    show_active(w);
    QWidget* on = QApplication::focusWidget();
    ASSERT_TRUE(on);
    int seen = 0;
    onMake = [&](int n) {
        if (n != 4)
            return;
        ++seen;
        settings_ui_test::save_picture(w, "frmModemScan-scanning");
        for (int p = 1; p <= kScanPorts; ++p) {
            // Shown as enabled on the screen: the box itself and every widget it lies in.
            EXPECT_EQ(w.chkPort[size_t(p - 1)]->isEnabled(), p <= 4) << p;
            EXPECT_EQ(w.chkPort[size_t(p - 1)]->isChecked(), p == 2) << p;
        }
        EXPECT_TRUE(w.isEnabled());
        EXPECT_FALSE(w.btnScan->isEnabled());
        EXPECT_FALSE(w.btnClose->isEnabled());
        EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
        QTest::keyClick(&w, Qt::Key_Escape);
        QTest::keyClick(&w, Qt::Key_Tab);
        EXPECT_TRUE(w.isVisible());
    };
    QTest::keyClick(on, Qt::Key_Return);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(made, (std::vector<int>{2, 4, 6}));  // Escape did not end the scan
    for (int p = 1; p <= kScanPorts; ++p) {
        EXPECT_TRUE(w.chkPort[size_t(p - 1)]->isEnabled()) << p;
        EXPECT_EQ(w.chkPort[size_t(p - 1)]->isChecked(), p == 2 || p == 6) << p;
    }
    EXPECT_TRUE(w.btnScan->isEnabled() && w.btnClose->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), on);
}

TEST_F(ModemScanTest, TheWindowTicksWhatWasFoundAndClosingEndsTheScan)
{
    modem(3);
    modem(12).setVerbose(false);
    frmModemScan w;
    w.set_scan(scan());
    show_active(w);
    for (QCheckBox* box : w.chkPort)
        EXPECT_FALSE(box->isEnabled());
    QWidget* on = QApplication::focusWidget();
    ASSERT_TRUE(on && on->window() == &w);
    QStringList visits;  // each control the focus went to, which a screen reader would speak
    const auto watch = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        if (now)
            visits << now->objectName();
    });
    twtest::ReaderTellings reader;
    QTest::keyClick(on, Qt::Key_Return);  // Scan is the default button
    QObject::disconnect(watch);
    settings_ui_test::save_picture(w, "frmModemScan");
    for (int n = 1; n <= kScanPorts; ++n) {
        EXPECT_TRUE(w.chkPort[size_t(n - 1)]->isEnabled()) << n;
        EXPECT_EQ(w.chkPort[size_t(n - 1)]->isChecked(), n == 3 || n == 12) << n;
    }
    EXPECT_EQ(w.chkPort[11]->text(), "COM 12");
    EXPECT_TRUE(w.btnScan->isEnabled());
    // The focus is back where the user was, no other control took it on the way, the result is
    // told there, and Tab goes on from it.
    EXPECT_EQ(QApplication::focusWidget(), on);
    for (const QString& v : visits)
        EXPECT_EQ(v, on->objectName());
    EXPECT_EQ(reader.told(), QStringList{"A modem answered on COM 3, COM 12."});
    EXPECT_EQ(on->accessibleDescription(), QString());
    QTest::keyClick(on, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), on);
    EXPECT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->window() == &w);

    // A second scan clears the boxes first; the window closed while COM 3 is tested ends it there.
    made.clear();
    onMake = [&](int n) {
        EXPECT_FALSE(w.chkPort[size_t(n - 1)]->isChecked());
        EXPECT_FALSE(w.chkPort[11]->isChecked());
        if (n == 3)
            w.close();
    };
    QTest::mouseClick(w.btnScan, Qt::LeftButton);
    EXPECT_EQ(made, std::vector<int>{3});
    EXPECT_FALSE(w.chkPort[2]->isChecked());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(common::modCOMM::comm_port_open(3));
}

}  // namespace
