#include "twpdial/net/http_post.h"

#include "platform/seams/clock.h"
#include "twpdial/engine/tcp_control.h"
#include "twpdial/net/tcp_connect.h"

namespace twpdial {

namespace {

// A status line, header line or chunk-size line longer than this is no reply of a gateway's.
constexpr qsizetype kMaxLine = 8192;

QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& name)
{
    for (const QByteArray& l : lines) {
        const qsizetype colon = l.indexOf(':');
        if (colon > 0 && l.left(colon).trimmed().toLower() == name)
            return l.mid(colon + 1).trimmed();
    }
    return {};
}

}  // namespace

HttpReplyReader::State HttpReplyReader::feed(const QByteArray& bytes)
{
    if (m_state != State::Reading)
        return m_state;
    m_in += bytes;
    step();
    return m_state;
}

HttpReplyReader::State HttpReplyReader::finish()
{
    if (m_state == State::Reading)
        m_state = m_part == Part::Body && m_framing == Framing::UntilClose ? State::Done : State::Malformed;
    return m_state;
}

bool HttpReplyReader::addBody(const QByteArray& bytes)
{
    m_body += bytes;
    if (m_body.size() > m_max) {
        m_state = State::TooLong;
        return false;
    }
    return true;
}

bool HttpReplyReader::takeHead()
{
    const qsizetype end = m_in.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_in.size() > kMaxLine * 4)
            m_state = State::TooLong;
        return false;
    }
    const QList<QByteArray> lines = m_in.left(end).split('\n');
    m_in.remove(0, end + 4);
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    bool ok = false;
    m_status = status.value(1).toInt(&ok);
    if (!status.value(0).startsWith("HTTP/1.") || !ok) {
        m_state = State::Malformed;
        return false;
    }
    if (m_status >= 100 && m_status < 200)
        return true;  // an interim reply: the real one follows
    const QList<QByteArray> headers = lines.mid(1);
    const QByteArray length = headerValue(headers, "content-length");
    if (headerValue(headers, "transfer-encoding").toLower().contains("chunked")) {
        m_framing = Framing::Chunked;
        m_part = Part::ChunkSize;
    } else if (m_status == 204 || m_status == 304) {
        m_framing = Framing::Length;
        m_left = 0;
        m_part = Part::Body;
    } else if (!length.isEmpty()) {
        m_left = length.toLongLong(&ok);
        if (!ok || m_left < 0) {
            m_state = State::Malformed;
            return false;
        }
        // Refused as declared: none of it is read.
        if (m_left > m_max) {
            m_state = State::TooLong;
            return false;
        }
        m_framing = Framing::Length;
        m_part = Part::Body;
    } else {
        m_framing = Framing::UntilClose;
        m_part = Part::Body;
    }
    return true;
}

void HttpReplyReader::step()
{
    while (m_state == State::Reading) {
        switch (m_part) {
        case Part::Head:
            if (!takeHead())
                return;
            break;
        case Part::Body:
            if (m_framing == Framing::UntilClose) {
                addBody(m_in);
                m_in.clear();
                return;
            } else {
                const QByteArray take = m_in.left(m_left);
                m_in.remove(0, take.size());
                m_left -= take.size();
                if (!addBody(take))
                    return;
                if (m_left == 0)
                    m_state = State::Done;
                return;
            }
        case Part::ChunkSize: {
            const qsizetype end = m_in.indexOf("\r\n");
            if (end < 0) {
                if (m_in.size() > kMaxLine)
                    m_state = State::Malformed;
                return;
            }
            QByteArray size = m_in.left(end);
            m_in.remove(0, end + 2);
            const qsizetype ext = size.indexOf(';');
            if (ext >= 0)
                size.truncate(ext);
            bool ok = false;
            m_left = size.trimmed().toLongLong(&ok, 16);
            if (!ok || m_left < 0) {
                m_state = State::Malformed;
                return;
            }
            if (m_left == 0) {
                m_state = State::Done;  // what trails the last chunk is not read
                return;
            }
            if (m_body.size() + m_left > m_max) {
                m_state = State::TooLong;
                return;
            }
            m_part = Part::ChunkData;
            break;
        }
        case Part::ChunkData: {
            const QByteArray take = m_in.left(m_left);
            m_in.remove(0, take.size());
            m_left -= take.size();
            if (!addBody(take) || m_left > 0)
                return;
            m_part = Part::ChunkEnd;
            break;
        }
        case Part::ChunkEnd:
            if (m_in.size() < 2)
                return;
            if (!m_in.startsWith("\r\n")) {
                m_state = State::Malformed;
                return;
            }
            m_in.remove(0, 2);
            m_part = Part::ChunkSize;
            break;
        }
    }
}

HttpPostResult http_post(TcpControl& tcp, const HttpPost& request)
{
    HttpPostResult result;
    const QUrl& url = request.url;
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const QString host = url.host();
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    const qint64 deadline = tw::clock().monotonicMs() + request.timeoutMs;
    if (!open_connection(tcp, host, port, tls)) {
        result.kind = HttpPostResult::NotReached;
        return result;
    }
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (url.hasQuery())
        path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray head = "POST " + path + " HTTP/1.1\r\n";
    // As browsers name it: an address in brackets, the port only when it is not the scheme's own.
    QByteArray hostField = url.host(QUrl::FullyEncoded).toLatin1();
    if (hostField.contains(':'))
        hostField = '[' + hostField + ']';
    if (port != (tls ? 443 : 80))
        hostField += ':' + QByteArray::number(port);
    head += "Host: " + hostField + "\r\n";
    head += "User-Agent: " + request.userAgent + "\r\n";
    head += "Content-Type: " + request.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    tcp.SendData(head + request.body);

    HttpReplyReader reader(request.maxReplyBody);
    for (;;) {
        // Never more at a time than the bound allows beyond what has come.
        const QByteArray got = tcp.GetData(request.maxReplyBody + 1);
        if (!got.isEmpty()) {
            if (reader.feed(got) != HttpReplyReader::State::Reading)
                break;
            continue;
        }
        if (tcp.State() != TcpControl::Connected) {
            reader.finish();
            break;
        }
        const qint64 left = deadline - tw::clock().monotonicMs();
        if (left <= 0)
            break;
        tcp.WaitForData(qMin<qint64>(left, 100));
    }
    tcp.Abort();
    result.status = reader.status();
    switch (reader.state()) {
    case HttpReplyReader::State::Reading: result.kind = HttpPostResult::TimedOut; break;
    case HttpReplyReader::State::TooLong: result.kind = HttpPostResult::TooLong; break;
    case HttpReplyReader::State::Malformed: result.kind = HttpPostResult::Malformed; break;
    case HttpReplyReader::State::Done:
        result.kind = HttpPostResult::Answered;
        result.body = reader.body();
        break;
    }
    return result;
}

}  // namespace twpdial
