/*
 * Plays the modem side of a pseudo-terminal for a fax program, and turns page data into bitmaps
 * that a test can compare. The constructor opens the pair and starts one thread, where serve()
 * hands incoming bytes to command() as whole lines or, while m_data is set, to pageByte(). AT+FDT
 * switches to page data and endPage() switches back. Replies go out on that same thread, so their
 * pauses hold up reading too. Tests get copies of the recorded state, taken under m_mutex. The
 * free functions run efix on a received page and on the expected text, and page_shows() looks for
 * the second within the first.
 */
#include "tests/support/lib/fax_modem_peer.h"
#include "tests/support/lib/system_tools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace twtest {

namespace {

constexpr char DLE = 0x10;
constexpr char ETX = 0x03;
constexpr char DC2 = 0x12;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

FaxModemPeer::FaxModemPeer(Dial dial) : m_dial(dial)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return;
    char name[128] = {};
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::ptsname_r(m_master, name, sizeof name) != 0) {
        ::close(m_master);
        // Makes isValid() false and keeps the destructor from closing the same descriptor twice.
        m_master = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // Held open so the master never reads a hang-up between efax's opens; raw so nothing is
    // echoed or translated before efax sets the line up.
    m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveKeep >= 0) {
        termios t{};
        if (::tcgetattr(m_slaveKeep, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(m_slaveKeep, TCSANOW, &t);
        }
    }
    m_thread = std::thread([this] { serve(); });
}

FaxModemPeer::~FaxModemPeer()
{
    // The thread is stopped and joined before the descriptors close, as serve() would otherwise
    // poll or read a closed one.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    if (m_master >= 0)
        ::close(m_master);
}

QList<QByteArray> FaxModemPeer::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

QList<QByteArray> FaxModemPeer::pages() const
{
    std::lock_guard lock(m_mutex);
    return m_pages;
}

QByteArray FaxModemPeer::dialled() const
{
    std::lock_guard lock(m_mutex);
    return m_dialled;
}

bool FaxModemPeer::classTwoZero() const
{
    std::lock_guard lock(m_mutex);
    return m_twoZero;
}

void FaxModemPeer::send(const QByteArray& bytes)
{
    qsizetype done = 0;
    // A write may take only part of the bytes, so done moves on by what was taken. An interrupted
    // write is tried again after 1 ms; other errors drop the rest of the reply.
    while (done < bytes.size() && !m_stop) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        else
            pause(1);
    }
}

void FaxModemPeer::serve()
{
    char buffer[4096];
    while (!m_stop) {
        pollfd p{m_master, POLLIN, 0};
        // The 50 ms limit sets how soon m_stop is noticed on a quiet line.
        if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN))
            continue;
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            // Looked at for each byte, not each read: one read can hold the end of a page and the
            // command after it, and endPage() clears m_data between the two.
            if (m_data) {
                pageByte(c);
                continue;
            }
            // CR ends a line and LF is dropped, so CR and CR LF both work; a blank line gets no
            // reply.
            if (c == '\r') {
                const QByteArray line = m_line.trimmed();
                m_line.clear();
                if (!line.isEmpty())
                    command(line);
            } else if (c != '\n') {
                m_line += c;
            }
        }
    }
}

void FaxModemPeer::command(const QByteArray& line)
{
    // Used for matching only; the recorded line and the dialled number keep the case they were
    // sent in.
    const QByteArray u = line.toUpper();
    bool twoZero;
    {
        std::lock_guard lock(m_mutex);
        m_commands << line;
        if (u.startsWith("AT+FCLASS="))
            m_twoZero = u.mid(10) == "2.0";
        // Copied so that the lock is not held through the pauses and sends below, which would
        // block a test reading the results.
        twoZero = m_twoZero;
    }
    const QByteArray caps = "1,5,0,2,0,0,0,0";
    if (u.startsWith("ATD")) {
        {
            std::lock_guard lock(m_mutex);
            // The dial modifier stays in: "ATDT123" is kept as "T123".
            m_dialled = line.mid(3);
        }
        pause(300);  // dialling and the far machine's answer take a while
        switch (m_dial) {
        case Dial::Busy: send("\r\nBUSY\r\n"); return;
        case Dial::Silence: return;
        // A call that will drop is answered like a good one; the difference shows only in
        // endPage().
        case Dial::Answer:
        case Dial::DropDuringPage:
            send(twoZero ? "\r\n+FCO\r\n\r\n+FIS:" + caps + "\r\n\r\nOK\r\n"
                         : "\r\n+FCON\r\n\r\n+FDIS:" + caps + "\r\n\r\nOK\r\n");
            return;
        }
    }
    if (u.startsWith("AT+FDT")) {
        send(twoZero ? "\r\n+FCS:" + caps + "\r\n\r\nCONNECT\r\n" : "\r\n+FDCS:" + caps + "\r\n\r\nCONNECT\r\n");
        pause(200);  // the flow starts once the far machine is ready, not within the reply
        send(QByteArray(1, DC2));
        // Set before returning to serve(), so bytes that follow the CR in the same read already
        // count as page data. The page and the DLE state start afresh, as nothing of an earlier
        // page may carry over.
        m_data = true;
        m_dle = false;
        m_page.clear();
        return;
    }
    if (u.startsWith("AT+FET=")) {
        // "AT+FET=" is seven characters long, so "AT+FET=2" leaves "2", the last page, and the
        // reply then ends the call as well.
        const bool last = u.mid(7).startsWith('2');
        send(last ? "\r\n+FPTS:1\r\n\r\n+FHNG:0\r\n\r\nOK\r\n" : "\r\n+FPTS:1\r\n\r\nOK\r\n");
        return;
    }
    send("\r\nOK\r\n");
}

void FaxModemPeer::pageByte(char c)
{
    // A DLE is held back until the next byte tells its meaning: 10 10 (hex) adds one data byte 10,
    // while 10 03 calls endPage() with ETX. m_dle is a member, so the pair may be split over two
    // reads.
    if (!m_dle) {
        if (c == DLE)
            m_dle = true;
        else
            m_page += c;
        return;
    }
    m_dle = false;
    if (c == DLE)
        m_page += DLE;
    else
        endPage(c);
}

// Stores the page, waits out its time on the line, then answers by class and scripted outcome. For
// 1800 bytes, which are 14400 bits, the wait is 1000 + 50 ms.
void FaxModemPeer::endPage(char end)
{
    m_data = false;
    const bool twoZero = classTwoZero();
    {
        std::lock_guard lock(m_mutex);
        m_pages << m_page;
    }
    // The answer comes once the page has gone down the line.
    pause(int(qint64(m_page.size()) * 8 * 1000 / kBitsPerSecond) + 50);
    if (m_dial == Dial::DropDuringPage) {
        send(twoZero ? "\r\n+FHS:50\r\n\r\nERROR\r\n" : "\r\n+FHNG:50\r\n\r\nERROR\r\n");
        return;
    }
    // In Class 2 the verdict on the page comes with the reply to AT+FET, so the end of the data
    // gets a plain OK.
    if (!twoZero || end == ETX) {
        send("\r\nOK\r\n");
        return;
    }
    // A '.' marks the last page, so the end of the call is reported with the page's verdict.
    send(end == '.' ? "\r\n+FPS:1\r\n\r\n+FHS:0\r\n\r\nOK\r\n" : "\r\n+FPS:1\r\n\r\nOK\r\n");
}

namespace {

std::optional<Bitmap> read_pbm(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray d = f.readAll();
    // Just one whitespace character is taken after the height, since the next byte is already
    // pixel data and may itself look like whitespace.
    static const QRegularExpression head(QStringLiteral("^P4\\s+(\\d+)\\s+(\\d+)\\s"));
    // Latin-1 gives one character for each byte, so capturedEnd() is also the byte offset of the
    // pixels.
    const QRegularExpressionMatch m = head.match(QString::fromLatin1(d.left(64)));
    if (!m.hasMatch())
        return std::nullopt;
    Bitmap b;
    b.width = m.captured(1).toInt();
    b.height = m.captured(2).toInt();
    // Rows are padded to whole bytes: a width of 1728 takes 216 bytes, 1729 takes 217.
    const int perRow = (b.width + 7) / 8;
    const qsizetype start = m.capturedEnd();
    if (d.size() < start + qsizetype(perRow) * b.height)
        return std::nullopt;
    for (int r = 0; r < b.height; ++r)
        b.rows << d.mid(start + qsizetype(r) * perRow, perRow);
    return b;
}

std::optional<Bitmap> run_efix(const QStringList& args, const QString& in, const QString& out)
{
    const QString efix = systemTool(QStringLiteral("efix"));
    if (efix.isEmpty())
        return std::nullopt;
    // Removed first, so that a bitmap left by an earlier run cannot pass for this one's result.
    QFile::remove(out);
    QProcess p;
    p.start(efix, args + QStringList{QStringLiteral("-o"), QStringLiteral("pbm"), QStringLiteral("-n"), out, in});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return std::nullopt;
    return read_pbm(out);
}

}  // namespace

std::optional<Bitmap> decode_fax_page(const QByteArray& pageData, const QString& workFolder)
{
    // The modem gets the bits of each byte least significant first; efix reads a file in the
    // other order.
    QByteArray g3 = pageData;
    // Reverses the bits of each byte: the lowest bit is shifted in first and ends up highest, so
    // 0x13 becomes 0xC8.
    for (char& c : g3) {
        unsigned char b = static_cast<unsigned char>(c), r = 0;
        for (int i = 0; i < 8; ++i)
            r = static_cast<unsigned char>((r << 1) | ((b >> i) & 1));
        c = static_cast<char>(r);
    }
    const QString in = QDir(workFolder).filePath(QStringLiteral("received.g3"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly) || f.write(g3) != g3.size())
        return std::nullopt;
    // Closed before efix starts, so that bytes still buffered in QFile reach the file.
    f.close();
    return run_efix({QStringLiteral("-i"), QStringLiteral("fax")}, in,
                    QDir(workFolder).filePath(QStringLiteral("received.pbm")));
}

std::optional<Bitmap> render_fax_text(const QByteArray& text, const QString& workFolder)
{
    const QString in = QDir(workFolder).filePath(QStringLiteral("expected.txt"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return std::nullopt;
    f.close();
    return run_efix({QStringLiteral("-i"), QStringLiteral("text")}, in,
                    QDir(workFolder).filePath(QStringLiteral("expected.pbm")));
}

bool page_shows(const Bitmap& page, const Bitmap& expected, int maxOffset)
{
    if (page.width != expected.width)
        return false;
    const QByteArray blank(expected.rows.isEmpty() ? 0 : expected.rows.front().size(), '\0');
    QList<int> inked;
    // Only rows with ink are compared; what the page holds beside the expected blank rows does not
    // matter.
    for (int r = 0; r < expected.height; ++r)
        if (expected.rows.at(r) != blank)
            inked << r;
    // With no inked row the loop below would match at offset 0 on any page of this width.
    if (inked.isEmpty())
        return false;
    for (int offset = 0; offset <= maxOffset; ++offset) {
        bool all = true;
        for (const int r : inked) {
            // The height is tested first, as at() must not go past the last row. At offset 3,
            // expected row 10 is compared with page row 13.
            if (r + offset >= page.height || page.rows.at(r + offset) != expected.rows.at(r)) {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return false;
}

}  // namespace twtest
