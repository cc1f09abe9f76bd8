#include "common/modcomm.h"

#include "platform/seams/clock.h"
#include "platform/seams/wait.h"

#include <QRegularExpression>

#include <array>
#include <vector>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace common::modCOMM {

namespace {

constexpr int ReadBufferSize = 1024;
// Time-outs of an open port: reads never wait (only what is waiting is read); a write may take a
// second per byte before it gives up.
constexpr qint64 WriteTotalMultiplierMs = 1000;
constexpr qint64 WriteTotalConstantMs = 0;
constexpr int ReadTotalConstantDeciseconds = 10;

// Line-error flags in the form the error texts show them.
constexpr int CE_RXOVER = 0x1;
constexpr int CE_OVERRUN = 0x2;
constexpr int CE_RXPARITY = 0x4;
constexpr int CE_FRAME = 0x8;
constexpr int CE_BREAK = 0x10;

struct CommPort {
    int handle = -1;
    bool open = false;
    termios dcb{};
    // Line-error counters at the last look, so that each look reports (and clears) only new ones.
    serial_icounter_struct counts{};
    bool haveCounts = false;
};

std::array<CommPort, PortCount + 1> comm_ports;  // index 0 unused
CommLastError comm_last_error_record;
PortPathResolver g_resolver;

bool inRange(int port) { return port >= 1 && port <= PortCount; }

int CommRecordRuntimeError(int number, const QString& source, const QString& text)
{
    comm_last_error_record = {number, source, text};
    return number;
}

int subscriptError(const char* procedure)
{
    return CommRecordRuntimeError(SubscriptOutOfRange, QString::fromLatin1(procedure),
                                  QStringLiteral("Subscript out of range"));
}

int CommRecordError(int number, const QString& source)
{
    comm_last_error_record = {number, source, CommErrorText(number)};
    return number;
}

// The line errors seen since the last look, as flags; reading them also clears them.
int CommErrorFlags(CommPort& p)
{
    serial_icounter_struct now{};
    if (p.handle < 0 || ::ioctl(p.handle, TIOCGICOUNT, &now) != 0)
        return 0;  // a pty and some USB adapters keep no counters: no flags
    int flags = 0;
    if (p.haveCounts) {
        if (now.buf_overrun != p.counts.buf_overrun)
            flags |= CE_RXOVER;
        if (now.overrun != p.counts.overrun)
            flags |= CE_OVERRUN;
        if (now.parity != p.counts.parity)
            flags |= CE_RXPARITY;
        if (now.frame != p.counts.frame)
            flags |= CE_FRAME;
        if (now.brk != p.counts.brk)
            flags |= CE_BREAK;
    }
    p.counts = now;
    p.haveCounts = true;
    return flags;
}

int CommRecordErrorFlags(int number, const QString& source, CommPort& p)
{
    CommRecordError(number, source);
    comm_last_error_record.text += QStringLiteral("  COMM Error Flags = ")
        + QString::number(CommErrorFlags(p), 16).toUpper();
    return number;
}

// A device without modem lines answers the modem-line requests with one of these.
bool noModemLines(int e) { return e == ENOTTY || e == EINVAL; }

bool isPseudoTerminal(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned maj = major(st.st_rdev);
    return maj >= 136 && maj <= 143;  // Unix98 pty slaves
}

bool toSpeed(int baud, speed_t& out)
{
    static const std::pair<int, speed_t> table[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
        {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& [b, s] : table) {
        if (b == baud) {
            out = s;
            return true;
        }
    }
    return false;
}

// Raw, 8-bit clean, no flow control, modem-control lines ignored for reading; data bits, parity
// and speed are left as they are (the settings text decides those).
void makeRaw(termios& t)
{
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~tcflag_t(CRTSCTS);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = ReadTotalConstantDeciseconds;
}

// Applies the parsed settings to a state record; false (errno EINVAL) when the driver has no such
// speed.
bool applySettings(termios& t, const CommSettings& s)
{
    makeRaw(t);
    if (s.baud) {
        speed_t sp;
        if (!toSpeed(*s.baud, sp) || ::cfsetispeed(&t, sp) != 0 || ::cfsetospeed(&t, sp) != 0) {
            errno = EINVAL;
            return false;
        }
    }
    if (s.dataBits) {
        t.c_cflag &= ~tcflag_t(CSIZE);
        switch (*s.dataBits) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        default: t.c_cflag |= CS8; break;
        }
    }
    if (s.parity) {
        t.c_cflag &= ~tcflag_t(PARENB | PARODD | CMSPAR);
        switch (*s.parity) {
        case 'e': t.c_cflag |= PARENB; break;
        case 'o': t.c_cflag |= PARENB | PARODD; break;
        case 'm': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case 's': t.c_cflag |= PARENB | CMSPAR; break;
        default: break;  // 'n'
        }
    }
    if (s.stopBits) {
        if (*s.stopBits == 2)
            t.c_cflag |= CSTOPB;
        else
            t.c_cflag &= ~tcflag_t(CSTOPB);
    }
    return true;
}

// Writes a state record; a pty that refuses parity or short characters keeps 8 bits without
// parity, which is how it carries bytes anyway.
int writeState(int fd, const termios& t)
{
    if (::tcsetattr(fd, TCSANOW, &t) == 0)
        return 0;
    const int e = errno;
    if (e == EINVAL && isPseudoTerminal(fd)) {
        termios plain = t;
        plain.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR);
        plain.c_cflag |= CS8;
        if (::tcsetattr(fd, TCSANOW, &plain) == 0)
            return 0;
    }
    return e;
}

// Reads the port's state, applies the text, writes it back; the stage names complete `proc`.
int setState(CommPort& p, const QString& settings, const QString& proc)
{
    if (::tcgetattr(p.handle, &p.dcb) != 0)
        return CommRecordError(errno, proc + QStringLiteral(" (GetCommState)"));
    const auto parsed = ParseCommSettings(settings);
    if (!parsed)
        return CommRecordError(EINVAL, proc + QStringLiteral(" (BuildCommDCB)"));
    termios next = p.dcb;
    if (!applySettings(next, *parsed))  // a speed the driver does not have
        return CommRecordError(EINVAL, proc + QStringLiteral(" (SetCommState)"));
    if (const int e = writeState(p.handle, next))
        return CommRecordError(e, proc + QStringLiteral(" (SetCommState)"));
    p.dcb = next;
    return 0;
}

}  // namespace

QString PortAccessHint(const QString& devicePath)
{
    QString name = QStringLiteral("dialout");
    struct stat st {};
    if (::stat(devicePath.toLocal8Bit().constData(), &st) == 0 && st.st_gid != 0
        && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
        std::vector<char> buffer(16384);
        struct group g {};
        struct group* found = nullptr;
        if (::getgrgid_r(st.st_gid, &g, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
            name = QString::fromLocal8Bit(found->gr_name);
    }
    return QStringLiteral("; to use the port, this user must be a member of the group \"%1\" (an administrator "
                          "runs \"adduser <user> %1\"; the user then logs in again)")
        .arg(name);
}

QString CommErrorText(int number)
{
    const char* desc = ::strerrordesc_np(number);
    if (!desc)
        return {};
    return QString::fromLocal8Bit(desc).left(255).trimmed();
}

const CommLastError& comm_last_error() { return comm_last_error_record; }

bool comm_port_open(int port) { return inRange(port) && comm_ports[port].open; }

std::optional<CommSettings> ParseCommSettings(const QString& text)
{
    CommSettings s;
    auto setBaud = [&](const QString& v) {
        bool ok = false;
        const int b = v.toInt(&ok);
        if (!ok || b <= 0 || v.startsWith(QLatin1Char('+')))
            return false;
        s.baud = b;
        return true;
    };
    auto setParity = [&](const QString& v) {
        if (v.size() != 1 || !QStringLiteral("neoms").contains(v.at(0).toLower()))
            return false;
        s.parity = char(v.at(0).toLower().unicode());
        return true;
    };
    auto setData = [&](const QString& v) {
        static const QStringList ok{"5", "6", "7", "8"};
        if (!ok.contains(v))
            return false;
        s.dataBits = v.toInt();
        return true;
    };
    auto setStop = [&](const QString& v) {
        if (v == QLatin1String("1"))
            s.stopBits = 1;
        else if (v == QLatin1String("2") || v == QLatin1String("1.5"))
            s.stopBits = 2;
        else
            return false;
        return true;
    };

    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (t.contains(QLatin1Char('='))) {
        // baud=1200 parity=e data=7 stop=1, in any order, each part optional
        const QStringList parts = t.split(QRegularExpression(QStringLiteral("\\s+")));
        for (const QString& part : parts) {
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return std::nullopt;
            const QString key = part.left(eq).toLower();
            const QString value = part.mid(eq + 1);
            bool ok = false;
            if (key == QLatin1String("baud"))
                ok = setBaud(value);
            else if (key == QLatin1String("parity"))
                ok = setParity(value);
            else if (key == QLatin1String("data"))
                ok = setData(value);
            else if (key == QLatin1String("stop"))
                ok = setStop(value);
            if (!ok)
                return std::nullopt;
        }
        return s;
    }
    // 1200,e,7,1: speed, parity, data bits, stop bits; an empty or missing part is left alone
    const QStringList parts = t.split(QLatin1Char(','));
    if (parts.size() > 4)
        return std::nullopt;
    using Setter = std::function<bool(const QString&)>;
    const Setter setters[] = {setBaud, setParity, setData, setStop};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString v = parts[i].trimmed();
        if (v.isEmpty())
            continue;
        if (!setters[i](v))
            return std::nullopt;
    }
    return s;
}

void setPortPathResolver(PortPathResolver resolver) { g_resolver = std::move(resolver); }

QString DefaultPortPath(int comNumber) { return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1); }

QString PortPath(int comNumber)
{
    const QString p = g_resolver ? g_resolver(comNumber) : QString();
    return p.isEmpty() ? DefaultPortPath(comNumber) : p;
}

QString DevicePath(const QString& device)
{
    static const QRegularExpression com(QStringLiteral("^(?:\\\\\\\\\\.\\\\)?COM([0-9]+):?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(device.trimmed());
    if (m.hasMatch()) {
        bool ok = false;
        const int n = m.captured(1).toInt(&ok);
        if (ok && n >= 1)
            return PortPath(n);
    }
    return device;
}

int CommOpen(int port, const QString& device, const QString& settings)
{
    if (!inRange(port))
        return subscriptError("CommOpen");
    CommPort& p = comm_ports[port];
    if (p.open)
        return CommRecordRuntimeError(-1, QStringLiteral("CommOpen"), QStringLiteral("Port in use."));

    const QByteArray path = DevicePath(device).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        p.handle = -1;
        return CommRecordError(errno, QStringLiteral("CommOpen (CreateFile)"));
    }
    // No sharing: whoever holds the device (this program under another number, the other program,
    // a terminal program that locks) keeps it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = (errno == EWOULDBLOCK) ? EBUSY : errno;
        ::close(fd);
        p.handle = -1;
        return CommRecordError(e, QStringLiteral("CommOpen (CreateFile)"));
    }
    ::ioctl(fd, TIOCEXCL);  // refuses later opens by programs that do not lock; not every device has it
    p.handle = fd;
    p.open = true;
    p.haveCounts = false;
    CommErrorFlags(p);  // start counting line errors from now

    // The driver's queues need no sizing here; clear what is in them.
    if (::tcflush(fd, TCIOFLUSH) != 0)
        return CommRecordError(errno, QStringLiteral("CommOpen (PurgeComm)"));

    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return CommRecordError(errno, QStringLiteral("CommOpen (SetCommTimeouts)"));
    makeRaw(t);
    if (const int e = writeState(fd, t))
        return CommRecordError(e, QStringLiteral("CommOpen (SetCommTimeouts)"));

    return setState(p, settings, QStringLiteral("CommOpen"));
}

int CommSet(int port, const QString& settings)
{
    if (!inRange(port))
        return subscriptError("CommSet");
    return setState(comm_ports[port], settings, QStringLiteral("CommSet"));
}

int CommClose(int port)
{
    if (!inRange(port))
        return subscriptError("CommClose");
    CommPort& p = comm_ports[port];
    if (!p.open)
        return 0;
    ::ioctl(p.handle, TIOCNXCL);  // a pty may outlive this open; let the next opener in
    const int r = ::close(p.handle);
    const int e = errno;
    // Linux releases the descriptor even when close() reports an error; keeping the number would
    // close someone else's file on the next attempt.
    p.handle = -1;
    p.open = false;
    if (r != 0)
        return CommRecordError(e, QStringLiteral("CommClose (CloseHandle)"));
    return 0;
}

int CommRead(int port, QByteArray& data, int maximum)
{
    data.clear();
    if (!inRange(port)) {
        subscriptError("CommRead");
        return -1;
    }
    platform::do_events();
    CommPort& p = comm_ports[port];
    int waiting = 0;
    if (::ioctl(p.handle, FIONREAD, &waiting) != 0) {
        CommRecordError(errno, QStringLiteral("CommRead (ClearCommError)"));
        return -1;
    }
    CommErrorFlags(p);  // the look at the port clears its line errors
    const int size = qMin(qMin(waiting, maximum), ReadBufferSize);
    if (size <= 0)
        return 0;
    char buffer[ReadBufferSize];
    ssize_t n;
    do {
        n = ::read(p.handle, buffer, size_t(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EAGAIN)
            return 0;
        CommRecordErrorFlags(errno, QStringLiteral("CommRead (ReadFile)"), p);
        return -1;
    }
    data = QByteArray(buffer, int(n));
    return int(n);
}

bool CommWaitInput(int port, qint64 ms)
{
    if (!inRange(port) || !comm_ports[port].open) {
        platform::sleep_ms(ms);
        return false;
    }
    return platform::waiter().waitForFd(comm_ports[port].handle, platform::FdEvent::Readable, ms);
}

int CommWrite(int port, const QByteArray& data)
{
    if (!inRange(port)) {
        subscriptError("CommWrite");
        return 0;
    }
    CommPort& p = comm_ports[port];
    const qint64 start = platform::clock().monotonicMs();
    const qint64 limit = WriteTotalMultiplierMs * data.size() + WriteTotalConstantMs;
    platform::beforeSend();
    qsizetype written = 0;
    int failure = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(p.handle, data.constData() + written, size_t(data.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            failure = errno;
            break;
        }
        // The driver's queue is full (flow control, a slow line): wait for room, up to the
        // write time-out, and report what went out when it passes.
        const qint64 left = start + limit - platform::clock().monotonicMs();
        if (left <= 0)
            break;
        if (!platform::waiter().waitForFd(p.handle, platform::FdEvent::Writable, left))
            break;
    }
    platform::do_events();
    if (failure) {
        CommRecordErrorFlags(failure, QStringLiteral("CommWrite (WriteFile)"), p);
        return -1;
    }
    for (int i = 0; i < 10; ++i)
        platform::do_events();
    return int(written);
}

int CommReadCD(int port, int mask, bool& state)
{
    if (!inRange(port))
        return subscriptError("CommReadCD");
    CommPort& p = comm_ports[port];
    int lines = 0;
    if (::ioctl(p.handle, TIOCMGET, &lines) != 0) {
        const int e = errno;
        if (p.handle >= 0 && noModemLines(e)) {
            state = false;
            return 0;
        }
        return CommRecordError(e, QStringLiteral("CommReadCD (GetCommModemStatus)"));
    }
    int status = 0;
    if (lines & TIOCM_CTS)
        status |= ClearToSend;
    if (lines & TIOCM_DSR)
        status |= DataSetReady;
    if (lines & TIOCM_RNG)
        status |= RingIndicator;
    if (lines & TIOCM_CAR)
        status |= CarrierDetect;
    state = (status & mask) != 0;
    return 0;
}

int CommSetLine(int port, int line, bool state)
{
    if (!inRange(port))
        return subscriptError("CommSetLine");
    CommPort& p = comm_ports[port];
    int r;
    switch (line) {
    case LineBreak: r = ::ioctl(p.handle, state ? TIOCSBRK : TIOCCBRK); break;
    case LineDTR:
    case LineRTS: {
        const int bit = line == LineDTR ? TIOCM_DTR : TIOCM_RTS;
        r = ::ioctl(p.handle, state ? TIOCMBIS : TIOCMBIC, &bit);
        break;
    }
    default: return CommRecordError(EINVAL, QStringLiteral("CommSetLine (EscapeCommFunction)"));
    }
    if (r != 0) {
        const int e = errno;
        if (p.handle >= 0 && noModemLines(e))
            return 0;
        return CommRecordError(e, QStringLiteral("CommSetLine (EscapeCommFunction)"));
    }
    return 0;
}

}  // namespace common::modCOMM
