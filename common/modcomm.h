#pragma once
// The only way either program reaches a serial port: a table of 64 ports addressed by their COM
// number, each procedure returning a status code (0, a byte count, -1, or the system's errno) and
// keeping the last failure, with the system's text for it, in one module-wide record. Nothing here
// throws. Ports are opened in raw mode (a cooked terminal would turn CR into LF) and exclusively:
// a flock() keeps out every other opener, TIOCEXCL keeps out the ones that do not lock.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace common::modCOMM {

constexpr int PortCount = 64;

// The run-time error that a port number outside 1..64 raises inside a procedure.
constexpr int SubscriptOutOfRange = 9;

// Modem status bits of CommReadCD's mask (the callers pass CarrierDetect).
constexpr int ClearToSend = 0x10;
constexpr int DataSetReady = 0x20;
constexpr int RingIndicator = 0x40;
constexpr int CarrierDetect = 0x80;

// Lines of CommSetLine.
constexpr int LineBreak = 1;
constexpr int LineDTR = 2;
constexpr int LineRTS = 3;

// What a user refused a serial device (EACCES) is told to do: join the group that may use it,
// "dialout" on Debian (the device's own group when that one may read and write it). Begins with
// "; " to follow the system's text.
QString PortAccessHint(const QString& devicePath);

struct CommLastError {
    int number = 0;
    QString source;  // "CommOpen (CreateFile)", "CommRead", ...
    QString text;
};

// Opens COM `port` on `device`: "\\.\COM<n>" or "COM<n>" is looked up through the port path
// resolver; anything else is taken as a device path. `settings` as for CommSet.
// 0 on success; -1 when the port is already open; otherwise the errno of the failed step. A step
// failing after the device was opened leaves the port open and marked open, to be closed by
// CommClose.
int CommOpen(int port, const QString& device, const QString& settings);

// Applies a settings text to the port: "baud=1200 parity=e data=7 stop=1" or "1200,e,7,1". Only
// the parts named change. 0 on success, else the errno (EINVAL for a text that does not parse).
int CommSet(int port, const QString& settings);

// Closes the port; 0 also when it was not open.
int CommClose(int port);

// Reads what is already waiting, at most `maximum` bytes (and at most 1024), without waiting for
// more. The number of bytes read, 0 when nothing waits, -1 on failure.
int CommRead(int port, QByteArray& data, int maximum);

// Waits, through the wait seam (events go on), until bytes wait at the port or `ms` milliseconds
// have passed; true when bytes wait. The wait wakes when the bytes arrive, not at the next look.
// A port that is not open, or that has hung up, waits out the time.
bool CommWaitInput(int port, qint64 ms);

// Writes all of `data`; a stuck port gives up after a second per byte and reports what went out.
// The number of bytes written, -1 on failure.
int CommWrite(int port, const QByteArray& data);

// `state` := the modem status has a bit of `mask`. 0 on success (state set), else the errno.
// A device without modem lines (a pty) reads as all lines off.
int CommReadCD(int port, int mask, bool& state);

// Line 1 break, 2 DTR, 3 RTS; `state` true raises, false drops. 0 on success, else the errno.
// A device without modem lines (a pty) accepts the change as a no-op.
int CommSetLine(int port, int line, bool state);

// The system's text for an error number, empty when it has none.
QString CommErrorText(int number);

const CommLastError& comm_last_error();
bool comm_port_open(int port);  // the record's open flag (false for a number outside 1..64)

// A settings text taken apart; absent parts leave the port's value alone.
struct CommSettings {
    std::optional<int> baud;
    std::optional<char> parity;  // 'n', 'e', 'o', 'm', 's'
    std::optional<int> dataBits;  // 5..8
    std::optional<int> stopBits;  // 1 or 2; "1.5" counts as 2
};
std::optional<CommSettings> ParseCommSettings(const QString& text);

// Where COM n lives. The resolver (the installed one, else none) may return an empty text, which
// means the default /dev/ttyS<n-1>. The programs install one that reads the value COM<n> of the
// key SOFTWARE\Corvane\Ports; tests point a port at a pty.
using PortPathResolver = std::function<QString(int comNumber)>;
void setPortPathResolver(PortPathResolver resolver);  // an empty function restores the default
QString PortPath(int comNumber);
QString DefaultPortPath(int comNumber);
// The path that CommOpen opens for a device text.
QString DevicePath(const QString& device);

}  // namespace common::modCOMM
