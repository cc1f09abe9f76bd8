#include "platform/ipc/record.h"

#include <QtEndian>
#include <cstring>

namespace platform::ipc {

namespace {

QByteArray cutUtf8(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= kMaxTextBytes)
        return bytes;
    int end = kMaxTextBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the character that would be
    // split, and cut before it.
    while (end > 0 && (uchar(bytes[end]) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}

}  // namespace

QString cutToRecord(const QString& text) { return QString::fromUtf8(cutUtf8(text)); }

QByteArray encodeRecord(quint32 kind, const QString& text)
{
    const QByteArray body = cutUtf8(text);
    QByteArray out(kHeaderBytes + body.size(), Qt::Uninitialized);
    std::memcpy(out.data(), kMagic, 4);
    qToBigEndian<quint32>(kind, out.data() + 4);
    qToBigEndian<quint32>(quint32(body.size()), out.data() + 8);
    std::memcpy(out.data() + kHeaderBytes, body.constData(), size_t(body.size()));
    return out;
}

RecordDecoder::Step RecordDecoder::next(Record& out)
{
    if (!m_problem.isEmpty())
        return Step::Malformed;
    // Refuse a wrong start as soon as its first bytes are in, not only when a whole header is.
    const int have = int(qMin<qsizetype>(m_buf.size(), 4));
    if (std::memcmp(m_buf.constData(), kMagic, size_t(have)) != 0) {
        m_problem = QStringLiteral("record does not start with the channel's mark");
        return Step::Malformed;
    }
    if (m_buf.size() < kHeaderBytes)
        return Step::NeedMore;
    const quint32 kind = qFromBigEndian<quint32>(m_buf.constData() + 4);
    const quint32 length = qFromBigEndian<quint32>(m_buf.constData() + 8);
    if (length > quint32(kMaxTextBytes)) {
        m_problem = QStringLiteral("record announces %1 bytes of text, more than %2").arg(length).arg(kMaxTextBytes);
        return Step::Malformed;
    }
    if (m_buf.size() < kHeaderBytes + qsizetype(length))
        return Step::NeedMore;
    QByteArray body = m_buf.mid(kHeaderBytes, length);
    m_buf.remove(0, kHeaderBytes + length);
    const int zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);
    out.kind = kind;
    out.text = QString::fromUtf8(body);
    return Step::Record;
}

}  // namespace platform::ipc
