#pragma once
// A Class 2 / Class 2.0 fax modem on a pty pair, for tests that run the real efax against it.
// It serves on a thread of its own in real time (efax is a separate process on the real clock):
//
//   commands   every "AT..." line is recorded and answered "OK" unless listed here;
//              "AT+FCLASS=2.0" makes the replies those of Class 2.0 (+FCO, +FIS, +FCS, +FPS, +FHS)
//   ATD<n>     as scripted: the far machine answers (+FCON / +FCO, its capabilities, OK), the
//              line is BUSY, or nothing comes back (silence)
//   +FDT       capabilities of the session, CONNECT, then (a moment later, as a modem does) DC2
//              to start the page data
//   page data  DLE-stuffed, ended by DLE ETX (Class 2) or DLE and a post-page character (2.0);
//              the answer is held back for the page's transfer time at the session's 14400 bit/s,
//              since efax divides by that time and refuses a page that took none; with a dropped
//              call the answer is "+FHNG:50" (Class 2) or "+FHS:50" (2.0) and ERROR
//   +FET=<n>   +FPTS:1, and +FHNG:0 with OK after the last page
//
// Pages are kept as the DTE sent them (after unstuffing): bit-reversed T.4 one-dimensional data.
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace twtest {

class FaxModemPeer {
public:
    enum class Dial { Answer, Busy, Silence, DropDuringPage };

    explicit FaxModemPeer(Dial dial = Dial::Answer);
    ~FaxModemPeer();
    FaxModemPeer(const FaxModemPeer&) = delete;
    FaxModemPeer& operator=(const FaxModemPeer&) = delete;

    bool isValid() const { return m_master >= 0; }
    QString devicePath() const { return m_slavePath; }

    QList<QByteArray> commands() const;
    QList<QByteArray> pages() const;
    QByteArray dialled() const;
    bool classTwoZero() const;

    // The line speed the page answers are paced at.
    static constexpr int kBitsPerSecond = 14400;

private:
    void serve();
    void command(const QByteArray& line);
    void pageByte(char c);
    void endPage(char end);
    void send(const QByteArray& bytes);

    Dial m_dial;
    int m_master = -1;
    int m_slaveKeep = -1;
    QString m_slavePath;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    // serving thread only
    QByteArray m_line;
    bool m_data = false;
    bool m_dle = false;
    QByteArray m_page;

    mutable std::mutex m_mutex;  // guards what the test reads
    QList<QByteArray> m_commands;
    QList<QByteArray> m_pages;
    QByteArray m_dialled;
    bool m_twoZero = false;
};

// Pages and text as bitmaps, through efix, for comparing what a fax carried with what was meant.
struct Bitmap {
    int width = 0;
    int height = 0;
    QList<QByteArray> rows;  // packed, most significant bit first; set bits are black
};

// The page data a Class 2 modem received, decoded; none when efix cannot read it.
std::optional<Bitmap> decode_fax_page(const QByteArray& pageData, const QString& workFolder);
// The text as efix lays it out on a page (its defaults: 66 lines, A4, fine resolution).
std::optional<Bitmap> render_fax_text(const QByteArray& text, const QString& workFolder);
// True when every row of `expected` that holds black stands in `page` at one vertical offset of
// at most maxOffset rows (the page carries the sender's header band above the text).
bool page_shows(const Bitmap& page, const Bitmap& expected, int maxOffset = 64);

}  // namespace twtest
