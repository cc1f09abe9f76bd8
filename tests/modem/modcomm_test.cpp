// The serial-port module on real ptys: the settings texts, opening (exclusive), raw reads and
// writes, the status codes and the last-error record.
#include "modem_fixture.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using common::modCOMM::comm_last_error;

// A bare pty pair: the test plays the far side of the line on the master.
class PtyPair {
public:
    PtyPair()
    {
        // O_NOCTTY keeps the pty from becoming the test process's controlling terminal, and
        // O_CLOEXEC keeps it out of programs the process starts.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(master);
        ::unlockpt(master);
        char name[128] = {};
        ::ptsname_r(master, name, sizeof name);
        path = QString::fromLocal8Bit(name);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        // Held open so the line's settings can be read and the master never sees a hang-up.
        slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    ~PtyPair()
    {
        ::close(slave);
        ::close(master);
    }
    void send(const QByteArray& bytes) const
    {
        // The master does not block, so a full pty could take fewer bytes than asked; that counts
        // as a failure. The assertion leaves only this helper, and the calling test carries on.
        ASSERT_EQ(::write(master, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    // What the port wrote, once `count` bytes are there (the pty hands them over at once).
    QByteArray take(int count) const
    {
        // Collects until `count` bytes are there, or until two seconds pass without new ones. A
        // short result is returned as it is, so the caller's comparison fails instead of the test
        // hanging. More than `count` bytes can come back too, which lets the comparison show
        // surplus output.
        QByteArray out;
        while (out.size() < count) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, int(n));
        }
        return out;
    }
    termios line() const
    {
        // The settings belong to the terminal and not to one descriptor, so what the module set
        // through its own descriptor can be read through this one.
        termios t{};
        ::tcgetattr(slave, &t);
        return t;
    }

    int master = -1;
    int slave = -1;
    QString path;
};

// Waits until the port has `count` bytes to read: the pty hands them over in the kernel's own
// time, microseconds as a rule (bounded at two seconds).
bool arrived(const PtyPair& pty, int count)
{
    // Measures real time, because the kernel does not follow the fake clock.
    QElapsedTimer real;
    real.start();
    int n = 0;
    // FIONREAD counts the waiting bytes without taking them, so the port still finds them all. It
    // is asked on the slave, the side the port reads from. In canonical mode it would count
    // finished lines only, so the port has to be open, and thus raw, before this is called.
    while (::ioctl(pty.slave, FIONREAD, &n) == 0 && n < count && real.elapsed() < 2000)
        std::this_thread::yield();
    return n >= count;
}

// Gives each test a fresh pty that stands in for several COM ports at once.
class CommPortTest : public ModemTest {
protected:
    void SetUp() override
    {
        ASSERT_GE(pty.master, 0);
        ASSERT_GE(pty.slave, 0);
        const QString path = pty.path;
        // COM1 to COM4 all lead to the same pty, so two port numbers can compete for one device.
        // The lambda holds its own copy of the path and does not depend on the fixture staying
        // alive.
        common::modCOMM::setPortPathResolver([path](int n) { return n <= 4 ? path : QString(); });
    }
    PtyPair pty;
};

// --- settings texts -------------------------------------------------------------------------

struct SettingsCase {
    const char* text;
    bool valid;
    // An empty optional here and below means that the text does not name this part, which differs
    // from naming a default. Rows with `valid` false leave all four empty, and they are not
    // compared.
    std::optional<int> baud;
    std::optional<char> parity;
    std::optional<int> data;
    std::optional<int> stop;
};

class CommSettingsText : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(CommSettingsText, ParsesIntoTheNamedPartsOnly)
{
    const SettingsCase& c = GetParam();
    const auto s = common::modCOMM::ParseCommSettings(QString::fromLatin1(c.text));
    // The validity must match first. A text that was rightly refused has no parts, and reading
    // them from the empty optional would be undefined.
    ASSERT_EQ(s.has_value(), c.valid) << c.text;
    if (!s)
        return;
    EXPECT_EQ(s->baud, c.baud) << c.text;
    EXPECT_EQ(s->parity, c.parity) << c.text;
    EXPECT_EQ(s->dataBits, c.data) << c.text;
    EXPECT_EQ(s->stopBits, c.stop) << c.text;
}

// Fits the int and the char columns alike, since nullopt converts to either optional.
const std::nullopt_t none = std::nullopt;

// The comma form goes by position, so "9600,,8,1" leaves the parity unnamed and still sets the
// data bits. Parity letters come out in lower case, and 1.5 stop bits come out as 2. In the named
// form the order is free, but an unknown name, a name without a value or a comma mixed in refuses
// the whole text. Of the data sizes tried, 5, 7 and 8 pass while 4 and 9 do not.
INSTANTIATE_TEST_SUITE_P(
    Table, CommSettingsText,
    ::testing::Values(
        SettingsCase{"1200,e,7,1", true, 1200, 'e', 7, 1}, SettingsCase{"9600,n,8,1", true, 9600, 'n', 8, 1},
        SettingsCase{"baud=1200 parity=e data=7 stop=1", true, 1200, 'e', 7, 1},
        SettingsCase{"BAUD=9600 PARITY=N DATA=8 STOP=2", true, 9600, 'n', 8, 2},
        SettingsCase{"data=7   baud=300", true, 300, none, 7, none},
        SettingsCase{"baud=2400", true, 2400, none, none, none}, SettingsCase{"2400,o", true, 2400, 'o', none, none},
        SettingsCase{"19200,m,8,1.5", true, 19200, 'm', 8, 2}, SettingsCase{"9600,,8,1", true, 9600, none, 8, 1},
        SettingsCase{" 1200 , E , 7 , 1 ", true, 1200, 'e', 7, 1}, SettingsCase{"300,s,5,2", true, 300, 's', 5, 2},
        SettingsCase{"", false, none, none, none, none}, SettingsCase{"   ", false, none, none, none, none},
        SettingsCase{"abc,e,7,1", false, none, none, none, none},
        SettingsCase{"0,n,8,1", false, none, none, none, none},
        SettingsCase{"-1200,n,8,1", false, none, none, none, none},
        SettingsCase{"1200,x,7,1", false, none, none, none, none},
        SettingsCase{"1200,even,7,1", false, none, none, none, none},
        SettingsCase{"1200,e,9,1", false, none, none, none, none},
        SettingsCase{"1200,e,4,1", false, none, none, none, none},
        SettingsCase{"1200,e,7,3", false, none, none, none, none},
        SettingsCase{"1200,e,7,1,p", false, none, none, none, none},
        SettingsCase{"1200;e;7;1", false, none, none, none, none}, SettingsCase{"baud=", false, none, none, none, none},
        SettingsCase{"baud=1200 parity", false, none, none, none, none},
        SettingsCase{"baud=1200 speed=9600", false, none, none, none, none},
        SettingsCase{"baud=1200 data=7,stop=1", false, none, none, none, none}));

// --- where a COM port lives -----------------------------------------------------------------

TEST(CommPortPath, DefaultsToTheSerialDevicesAndFollowsTheResolver)
{
    // COM numbers start at 1 and the ttyS devices at 0, so COM5 is ttyS4.
    EXPECT_EQ(common::modCOMM::DefaultPortPath(1), "/dev/ttyS0");
    EXPECT_EQ(common::modCOMM::PortPath(5), "/dev/ttyS4");
    EXPECT_EQ(common::modCOMM::DevicePath("\\\\.\\COM2"), "/dev/ttyS1");

    common::modCOMM::setPortPathResolver([](int n) { return n == 3 ? QStringLiteral("/dev/ttyUSB0") : QString(); });
    EXPECT_EQ(common::modCOMM::DevicePath("\\\\.\\COM3"), "/dev/ttyUSB0");
    // The prefix is optional and the case of the name does not matter.
    EXPECT_EQ(common::modCOMM::DevicePath("com3"), "/dev/ttyUSB0");
    EXPECT_EQ(common::modCOMM::DevicePath("\\\\.\\COM4"), "/dev/ttyS3");  // no value: the default
    // A name that is not a COM port is taken as the device path itself, without asking the
    // resolver.
    EXPECT_EQ(common::modCOMM::DevicePath("/dev/ttyACM0"), "/dev/ttyACM0");
    // An empty resolver brings the defaults back. The resolver is shared by the whole process, so
    // it must not be left set for the tests that follow.
    common::modCOMM::setPortPathResolver({});
    EXPECT_EQ(common::modCOMM::DevicePath("COM3"), "/dev/ttyS2");
}

// --- opening and closing --------------------------------------------------------------------

TEST_F(CommPortTest, OpensInRawModeAndMovesBytesUnchangedBothWays)
{
    ASSERT_EQ(common::modCOMM::CommOpen(3, "\\\\.\\COM3", "baud=1200 parity=e data=7 stop=1"), 0)
        << comm_last_error().source.toStdString() << ": " << comm_last_error().text.toStdString();
    EXPECT_TRUE(common::modCOMM::comm_port_open(3));

    const termios t = pty.line();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B1200));
    // With ICANON reads would wait for a line end, ECHO would send the modem's bytes back to it,
    // and ISIG would turn some control bytes into signals.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // ICRNL would turn a received CR into LF, and IXON would swallow the XON and XOFF bytes.
    // OPOST, below, could rewrite line ends on the way out.
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);

    EXPECT_EQ(common::modCOMM::CommWrite(3, "AT\r\n"), 4);
    EXPECT_EQ(pty.take(4), QByteArray("AT\r\n"));

    // The last byte has its top bit set. It must come through unchanged although the port was
    // opened with 7 data bits, so this layer strips no parity.
    pty.send(QByteArray("\r\nOK\r\n\x83", 7));
    ASSERT_TRUE(arrived(pty, 7));
    QByteArray data;
    EXPECT_EQ(common::modCOMM::CommRead(3, data, 1000), 7);
    EXPECT_EQ(data, QByteArray("\r\nOK\r\n\x83", 7));

    EXPECT_EQ(common::modCOMM::CommClose(3), 0);
    EXPECT_FALSE(common::modCOMM::comm_port_open(3));
}

TEST_F(CommPortTest, ASecondOpenOfAnOpenPortIsPortInUse)
{
    ASSERT_EQ(common::modCOMM::CommOpen(1, "\\\\.\\COM1", "9600,n,8,1"), 0);
    // The same port number is turned away with -1, the module's own code, and not with a system
    // error number.
    EXPECT_EQ(common::modCOMM::CommOpen(1, "\\\\.\\COM1", "9600,n,8,1"), -1);
    EXPECT_EQ(comm_last_error().number, -1);
    EXPECT_EQ(comm_last_error().source, "CommOpen");
    EXPECT_EQ(comm_last_error().text, "Port in use.");
    // The open port is left alone and still works.
    EXPECT_EQ(common::modCOMM::CommWrite(1, "x"), 1);
    EXPECT_EQ(pty.take(1), "x");
}

TEST_F(CommPortTest, TheDeviceIsRefusedToEveryOtherOpenerUntilClosed)
{
    ASSERT_EQ(common::modCOMM::CommOpen(1, "\\\\.\\COM1", "9600,n,8,1"), 0);
    // These numbers are not open themselves but lead to the same pty as port 1, so the refusal
    // comes from the system as EBUSY and not as "Port in use."
    for (int other : {2, 4}) {
        EXPECT_EQ(common::modCOMM::CommOpen(other, QStringLiteral("\\\\.\\COM%1").arg(other), "9600,n,8,1"), EBUSY);
        EXPECT_EQ(comm_last_error().source, "CommOpen (CreateFile)");
        EXPECT_FALSE(common::modCOMM::comm_port_open(other));
    }
    ASSERT_EQ(common::modCOMM::CommClose(1), 0);
    EXPECT_EQ(common::modCOMM::CommOpen(2, "\\\\.\\COM2", "9600,n,8,1"), 0);
}

TEST_F(CommPortTest, AMissingDeviceIsTheSystemsFileNotFoundAndStaysClosed)
{
    // The full path is used as it stands. The system's error number is both the return value and
    // the recorded number.
    EXPECT_EQ(common::modCOMM::CommOpen(9, "/nonexistent/ttyS99", "9600,n,8,1"), ENOENT);
    EXPECT_EQ(comm_last_error().number, ENOENT);
    EXPECT_EQ(comm_last_error().source, "CommOpen (CreateFile)");
    EXPECT_EQ(comm_last_error().text, common::modCOMM::CommErrorText(ENOENT));
    EXPECT_FALSE(comm_last_error().text.isEmpty());
    EXPECT_FALSE(common::modCOMM::comm_port_open(9));
}

TEST_F(CommPortTest, SettingsThatFailLeaveThePortOpenUntilClosed)
{
    // The device is opened before the settings text is looked at, so this failure leaves an open
    // port behind. A caller has to close it before trying again, or the next open returns -1 even
    // with good settings.
    EXPECT_EQ(common::modCOMM::CommOpen(2, "\\\\.\\COM2", "baud=fast"), EINVAL);
    EXPECT_EQ(comm_last_error().source, "CommOpen (BuildCommDCB)");
    EXPECT_TRUE(common::modCOMM::comm_port_open(2));
    EXPECT_EQ(common::modCOMM::CommOpen(2, "\\\\.\\COM2", "9600,n,8,1"), -1);
    EXPECT_EQ(common::modCOMM::CommClose(2), 0);
    EXPECT_FALSE(common::modCOMM::comm_port_open(2));

    // A speed the driver does not have passes the text but not the port.
    EXPECT_EQ(common::modCOMM::CommOpen(2, "\\\\.\\COM2", "baud=1234"), EINVAL);
    EXPECT_EQ(comm_last_error().source, "CommOpen (SetCommState)");
    EXPECT_TRUE(common::modCOMM::comm_port_open(2));
}

TEST_F(CommPortTest, CommSetChangesOnlyWhatItsTextNames)
{
    // Two stop bits are set on purpose: they show up as CSTOPB, so a change that fell back to one
    // stop bit would be noticed.
    ASSERT_EQ(common::modCOMM::CommOpen(1, "COM1", "1200,n,8,2"), 0);
    ASSERT_EQ(common::modCOMM::CommSet(1, "9600"), 0);
    const termios t = pty.line();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_TRUE(t.c_cflag & CSTOPB);  // the stop bits stay as they were

    // A bad parity letter refuses the text as a whole, even though the speed in front of it is
    // good.
    EXPECT_EQ(common::modCOMM::CommSet(1, "9600,q,8,1"), EINVAL);
    EXPECT_EQ(comm_last_error().source, "CommSet (BuildCommDCB)");

    // CommSet does not look at the open flag: a closed port fails at reading its state.
    ASSERT_EQ(common::modCOMM::CommClose(1), 0);
    EXPECT_EQ(common::modCOMM::CommSet(1, "9600,n,8,1"), EBADF);
    EXPECT_EQ(comm_last_error().source, "CommSet (GetCommState)");
}

TEST_F(CommPortTest, ClosingAPortThatIsNotOpenChangesNothing)
{
    // The failed open puts a known error into the record, so that a close which cleared or
    // replaced it would be seen.
    common::modCOMM::CommOpen(9, "/nonexistent/ttyS99", "9600,n,8,1");
    const common::modCOMM::CommLastError before = comm_last_error();
    EXPECT_EQ(common::modCOMM::CommClose(7), 0);
    EXPECT_EQ(comm_last_error().source, before.source);
    EXPECT_EQ(comm_last_error().number, before.number);
}

// --- reading and writing --------------------------------------------------------------------

TEST_F(CommPortTest, AReadTakesOnlyWhatIsWaitingUpToTheMaximum)
{
    ASSERT_EQ(common::modCOMM::CommOpen(1, "COM1", "9600,n,8,1"), 0);
    // The old content checks that a read with nothing waiting empties the buffer and does not
    // leave earlier bytes for the caller to take as new.
    QByteArray data = "stale";
    EXPECT_EQ(common::modCOMM::CommRead(1, data, 1000), 0);
    EXPECT_TRUE(data.isEmpty());

    const QByteArray block(1500, 'a');
    pty.send(block);
    // A read does not wait for more bytes, so without this pause it could catch only part of the
    // block and the counts below would vary.
    ASSERT_TRUE(arrived(pty, 1500));
    // Of 1500 bytes the first read takes its maximum of 1000, the second the remaining 500, and
    // the third finds nothing and returns 0, which is not an error.
    EXPECT_EQ(common::modCOMM::CommRead(1, data, 1000), 1000);
    EXPECT_EQ(data.size(), 1000);
    EXPECT_EQ(common::modCOMM::CommRead(1, data, 1000), 500);
    EXPECT_EQ(common::modCOMM::CommRead(1, data, 1000), 0);

    // The read buffer holds 1024 bytes; a larger maximum does not overrun it.
    pty.send(block);
    ASSERT_TRUE(arrived(pty, 1500));
    // The other 476 bytes stay in the line for a later read.
    EXPECT_EQ(common::modCOMM::CommRead(1, data, 5000), 1024);
}

TEST_F(CommPortTest, AReadOrWriteOnAClosedPortFails)
{
    QByteArray data;
    // A failed read is -1, which keeps it apart from the 0 of a quiet line.
    EXPECT_EQ(common::modCOMM::CommRead(5, data, 1000), -1);
    EXPECT_EQ(comm_last_error().source, "CommRead (ClearCommError)");
    EXPECT_EQ(common::modCOMM::CommWrite(5, "AT\r"), -1);
    EXPECT_EQ(comm_last_error().source, "CommWrite (WriteFile)");
    EXPECT_TRUE(comm_last_error().text.endsWith("  COMM Error Flags = 0"));
}

TEST_F(CommPortTest, AWriteToAStuckLineGivesUpAfterASecondPerByte)
{
    ASSERT_EQ(common::modCOMM::CommOpen(1, "COM1", "9600,n,8,1"), 0);
    // This waiter lives only as long as the test, so the fixture's own must be put back before the
    // end. The checks in between are EXPECTs, which do not leave the function early and skip that
    // step.
    platform::FastWaiter coarse(clock, 1000 * 1000 * 1000);  // nobody reads the master
    platform::setWaiter(&coarse);
    // Four megabytes are far more than a pty holds, so the write begins well and then stalls. The
    // result is the number of bytes that got through, neither 0 nor the full size.
    const QByteArray big(4 * 1024 * 1024, 'x');
    const qint64 start = fakeMs();
    const int n = common::modCOMM::CommWrite(1, big);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, big.size());
    // The bound is 4194304 bytes times 1000 ms, about 48 days of fake time. The product does not
    // fit in 32 bits, so the size is widened before multiplying.
    EXPECT_LE(fakeMs() - start, qint64(big.size()) * 1000);
    platform::setWaiter(&waiter);
}

// --- lines and status -----------------------------------------------------------------------

TEST_F(CommPortTest, APtyHasNoModemLinesWhichIsNotAnError)
{
    ASSERT_EQ(common::modCOMM::CommOpen(1, "COM1", "1200,e,7,1"), 0);
    for (int line : {common::modCOMM::LineDTR, common::modCOMM::LineRTS, common::modCOMM::LineBreak}) {
        EXPECT_EQ(common::modCOMM::CommSetLine(1, line, true), 0) << line;
        EXPECT_EQ(common::modCOMM::CommSetLine(1, line, false), 0) << line;
    }
    // Starts as true so that the false below must have been written by the call.
    bool carrier = true;
    EXPECT_EQ(common::modCOMM::CommReadCD(1, common::modCOMM::CarrierDetect, carrier), 0);
    EXPECT_FALSE(carrier);

    // A line number the module does not accept is an error, unlike a known line that the device
    // merely lacks.
    EXPECT_EQ(common::modCOMM::CommSetLine(1, 4, true), EINVAL);
    EXPECT_EQ(comm_last_error().source, "CommSetLine (EscapeCommFunction)");
}

TEST_F(CommPortTest, PortNumbersOutsideTheTableAreASubscriptError)
{
    QByteArray data;
    bool state = false;
    struct Call {
        const char* name;
        std::function<int(int)> call;
        int result;
    };
    // Most calls return the error number 9 itself. CommRead and CommWrite return byte counts,
    // where a 9 would look like nine bytes moved, so they give -1 and 0 instead. After a 0 from
    // CommWrite only the error record tells what happened.
    const Call calls[] = {
        {"CommOpen", [](int p) { return common::modCOMM::CommOpen(p, "COM1", "9600,n,8,1"); }, 9},
        {"CommSet", [](int p) { return common::modCOMM::CommSet(p, "9600,n,8,1"); }, 9},
        {"CommClose", [](int p) { return common::modCOMM::CommClose(p); }, 9},
        {"CommRead", [&](int p) { return common::modCOMM::CommRead(p, data, 1000); }, -1},
        {"CommWrite", [](int p) { return common::modCOMM::CommWrite(p, "AT"); }, 0},
        {"CommReadCD", [&](int p) { return common::modCOMM::CommReadCD(p, 128, state); }, 9},
        {"CommSetLine", [](int p) { return common::modCOMM::CommSetLine(p, 2, true); }, 9},
    };
    for (const Call& c : calls) {
        // One number below the table and one above it.
        for (int port : {0, 65}) {
            EXPECT_EQ(c.call(port), c.result) << c.name << " " << port;
            // The record holds only the latest error, so it is checked after each call, before the
            // next one overwrites it.
            EXPECT_EQ(comm_last_error().number, 9) << c.name;
            EXPECT_EQ(comm_last_error().source, c.name);
            EXPECT_EQ(comm_last_error().text, "Subscript out of range");
        }
    }
}

TEST(CommErrorText, IsTheSystemsTextOrEmpty)
{
    EXPECT_EQ(common::modCOMM::CommErrorText(ENOENT), "No such file or directory");
    // A number the system does not know gives an empty text, not a made-up "Unknown error" line.
    EXPECT_EQ(common::modCOMM::CommErrorText(987654), "");
}

}  // namespace
