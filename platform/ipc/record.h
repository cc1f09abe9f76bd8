#pragma once
// One record of the main window's channel, as it crosses the socket:
//
//   offset 0   4 bytes  "TWCD"
//   offset 4   4 bytes  kind, unsigned, big-endian (2 = a monitor line, 3 = a status text)
//   offset 8   4 bytes  n, the text's length in bytes, big-endian, 0..2047
//   offset 12  n bytes  the text in UTF-8, without a terminator
//
// The main program answers each record with the single byte 0x06 once its main window has
// handled it. The receiver takes the text up to its first zero character, if it holds one.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace platform::ipc {

inline constexpr quint32 COPYDATA_MONITOR = 2;
inline constexpr quint32 COPYDATA_STATUS = 3;

inline constexpr int kMaxTextBytes = 2047;
inline constexpr char kMagic[4] = {'T', 'W', 'C', 'D'};
inline constexpr int kHeaderBytes = 12;
inline constexpr char kAck = 0x06;

// The text as it travels: cut to at most 2047 bytes of UTF-8, never inside a character.
QString cutToRecord(const QString& text);

// The bytes of one record (the text cut as above).
QByteArray encodeRecord(quint32 kind, const QString& text);

struct Record {
    quint32 kind = 0;
    QString text;
};

// Takes records out of a byte stream that arrives in pieces.
class RecordDecoder {
public:
    enum class Step { NeedMore, Record, Malformed };

    void feed(const QByteArray& bytes) { m_buf.append(bytes); }
    // The next whole record. Once Malformed, always Malformed: the stream cannot be resynchronised.
    Step next(Record& out);
    // What was wrong, for the log.
    const QString& problem() const { return m_problem; }
    // Bytes of a record not yet whole are held.
    bool holdsPart() const { return !m_buf.isEmpty(); }

private:
    QByteArray m_buf;
    QString m_problem;
};

}  // namespace platform::ipc
