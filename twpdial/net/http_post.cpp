#include "twpdial/net/http_post.h"

#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/tcp_control.h"
#include "twpdial/net/tcp_connect.h"

#include <algorithm>
#include <limits>

namespace twpdial {

namespace {

// A status line, header line or chunk-size line longer than this is no reply of a gateway's.
constexpr qsizetype kMaxLine = 8192;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The name of a field line, in lower case; empty for a line without one.
QByteArray fieldName(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    return colon > 0 ? line.left(colon).trimmed().toLower() : QByteArray();
}

// The elements of a comma-separated field value, blanks around them dropped, empty ones left out.
QList<QByteArray> listElements(const QByteArray& value)
{
    QList<QByteArray> out;
    for (const QByteArray& e : value.split(',')) {
        const QByteArray t = e.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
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
    if (m_state != State::Reading)
        return m_state;
    if (m_part == Part::Body && m_framing == Framing::UntilClose)
        m_state = State::Done;
    else
        malformed(m_status == 0 && m_in.isEmpty() ? QStringLiteral("closed without a reply")
                                                  : QStringLiteral("cut short"));
    return m_state;
}

bool HttpReplyReader::malformed(const QString& problem)
{
    m_state = State::Malformed;
    m_problem = problem;
    return false;
}

bool HttpReplyReader::hasField(const QByteArray& name) const
{
    return std::any_of(m_fields.begin(), m_fields.end(), [&name](const QByteArray& l) { return fieldName(l) == name; });
}

QByteArray HttpReplyReader::header(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const QByteArray& l : m_fields)
        if (fieldName(l) == name)
            values << l.mid(l.indexOf(':') + 1).trimmed();
    return values.join(", ");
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

// A line of the head ends in CR LF or in LF alone (RFC 9112 section 2.2 lets a recipient take
// either), and the head ends at its first empty line. A CR anywhere else, a line end to one
// reader and a character to another, refuses the reply. Looks at the bytes not yet looked at; a
// CR that ends the bytes so far waits for the byte after it. Returns the length of the head
// (with the empty line) once it has come, 0 before, -1 when the reply is refused.
qsizetype HttpReplyReader::headEnd()
{
    for (; m_checked < m_in.size(); ++m_checked) {
        const char c = m_in[m_checked];
        if (c == '\r') {
            if (m_checked + 1 == m_in.size())
                return 0;
            if (m_in[m_checked + 1] != '\n') {
                malformed(QStringLiteral("a CR alone in the reply's head"));
                return -1;
            }
        } else if (c == '\n') {
            const qsizetype lineLength = m_checked - m_lineStart;
            if (lineLength == 0 || (lineLength == 1 && m_in[m_lineStart] == '\r'))
                return m_checked + 1;
            m_lineStart = m_checked + 1;
        }
    }
    return 0;
}

bool HttpReplyReader::takeHead()
{
    const qsizetype end = headEnd();
    if (end < 0)
        return false;
    if (end == 0) {
        if (m_in.size() > kMaxLine * 4)
            m_state = State::TooLong;
        return false;
    }
    // The lines before the empty one, each without its line end.
    QByteArray head = m_in.left(m_lineStart);
    m_in.remove(0, end);
    m_checked = 0;
    m_lineStart = 0;
    if (head.endsWith('\n'))
        head.chop(1);
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    // HTTP-version SP 3DIGIT [SP reason-phrase]
    const QByteArray& line = lines.first();
    const bool form = line.size() >= 12 && line.startsWith("HTTP/1.") && isDigit(line[7]) && line[8] == ' '
        && isDigit(line[9]) && isDigit(line[10]) && isDigit(line[11]) && (line.size() == 12 || line[12] == ' ');
    if (!form)
        return malformed(QStringLiteral("no HTTP/1.x status line"));
    m_http10 = line[7] == '0';
    m_status = line.mid(9, 3).toInt();
    if (m_status < 100 || m_status > 599)
        return malformed(QStringLiteral("status %1 is no HTTP status").arg(m_status));
    // A field line is a name and a colon, or the folded rest of the line before it; a blank
    // before the first field would fold it onto the status line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const bool folded = lines[i].startsWith(' ') || lines[i].startsWith('\t');
        if (folded ? i == 1 : lines[i].indexOf(':') <= 0)
            return malformed(QStringLiteral("a header line that is no field"));
    }
    if (m_status < 200)
        return true;  // an interim reply: the real one follows
    m_reason = line.mid(13);
    for (const QByteArray& l : lines.mid(1)) {
        // A line folded onto the next counts as one blank.
        if (l.startsWith(' ') || l.startsWith('\t'))
            m_fields.last() += ' ' + l.trimmed();
        else
            m_fields << l;
    }
    m_headRead = true;
    return takeFraming();
}

bool HttpReplyReader::takeFraming()
{
    if (m_status == 204 || m_status == 304) {
        m_framing = Framing::Length;
        m_left = 0;
        m_part = Part::Body;
        return true;
    }
    if (hasField("transfer-encoding")) {
        // HTTP/1.0 has no transfer codings: one that names one was passed on by something that
        // did not undo it, and neither its chunks nor a length beside them can be trusted.
        if (m_http10)
            return malformed(QStringLiteral("a transfer coding in an HTTP/1.0 reply"));
        // Chunked must be the last coding; any other before it could not be undone here. The
        // coding rules over a length given beside it.
        if (listElements(header("transfer-encoding").toLower()) != QList<QByteArray>{"chunked"})
            return malformed(QStringLiteral("a transfer coding other than chunked alone"));
        m_framing = Framing::Chunked;
        m_part = Part::ChunkSize;
        return true;
    }
    if (hasField("content-length")) {
        // Several lengths are taken only when they agree.
        const QList<QByteArray> lengths = listElements(header("content-length"));
        if (lengths.isEmpty())
            return malformed(QStringLiteral("an empty Content-Length"));
        qint64 length = -1;
        bool over = false;
        for (QByteArray digits : lengths) {
            if (!std::all_of(digits.begin(), digits.end(), isDigit))
                return malformed(QStringLiteral("a Content-Length that is not decimal digits"));
            while (digits.size() > 1 && digits.startsWith('0'))
                digits.remove(0, 1);
            // Beyond 18 digits a length would not fit; it lies far past any bound anyway.
            const qint64 value = digits.size() > 18 ? std::numeric_limits<qint64>::max() : digits.toLongLong();
            if (length >= 0 && value != length)
                return malformed(QStringLiteral("differing Content-Length values"));
            length = value;
            over = over || value > m_max;
        }
        // Refused as declared: none of it is read.
        if (over) {
            m_state = State::TooLong;
            return false;
        }
        m_left = length;
        m_framing = Framing::Length;
        m_part = Part::Body;
        return true;
    }
    m_framing = Framing::UntilClose;
    m_part = Part::Body;
    return true;
}

// chunk-size [ BWS ";" chunk-ext ] of one line, without its line end.
bool HttpReplyReader::takeChunkSize(const QByteArray& line)
{
    qsizetype i = 0;
    qint64 size = 0;
    bool over = false;
    for (; i < line.size() && hexValue(line[i]) >= 0; ++i) {
        // Never past the bound, so never near an overflow.
        if (!over) {
            size = size * 16 + hexValue(line[i]);
            over = size > m_max;
        }
    }
    qsizetype j = i;
    while (j < line.size() && (line[j] == ' ' || line[j] == '\t'))
        ++j;
    if (i == 0 || (j < line.size() ? line[j] != ';' : j != i))
        return malformed(QStringLiteral("a chunk size that is not hexadecimal digits"));
    if (over || m_body.size() + size > m_max) {
        m_state = State::TooLong;
        return false;
    }
    m_left = size;
    if (m_left == 0) {
        m_state = State::Done;  // what trails the last chunk is not read
        return false;
    }
    m_part = Part::ChunkData;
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
                    malformed(QStringLiteral("a chunk size line without end"));
                return;
            }
            const QByteArray line = m_in.left(end);
            m_in.remove(0, end + 2);
            if (!takeChunkSize(line))
                return;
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
                malformed(QStringLiteral("a chunk without its line end"));
                return;
            }
            m_in.remove(0, 2);
            m_part = Part::ChunkSize;
            break;
        }
    }
}

HttpPostResult http_post(common::TcpControl& tcp, const HttpPost& request)
{
    HttpPostResult result;
    const QUrl& url = request.url;
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const QString host = url.host();
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    const qint64 deadline = platform::clock().monotonicMs() + request.timeoutMs;
    // The socket holds no more than the reader may take: a peer that sends on fills the
    // connection's window, not this process.
    tcp.SetReadBufferSize(request.maxReplyBody + 1);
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
    platform::beforeSend();
    tcp.SendData(head + request.body);

    HttpReplyReader reader(request.maxReplyBody);
    // Of a reply outside 2xx the status and the fields are all that is wanted.
    const auto refused = [&reader] { return reader.headRead() && (reader.status() < 200 || reader.status() > 299); };
    for (;;) {
        // Never more at a time than the bound allows beyond what has come.
        const QByteArray got = tcp.GetData(request.maxReplyBody + 1);
        if (!got.isEmpty()) {
            if (reader.feed(got) != HttpReplyReader::State::Reading || refused())
                break;
            continue;
        }
        if (tcp.State() != common::TcpControl::Connected) {
            reader.finish();
            break;
        }
        const qint64 left = deadline - platform::clock().monotonicMs();
        if (left <= 0)
            break;
        tcp.WaitForData(qMin<qint64>(left, 100));
    }
    tcp.Abort();
    result.status = reader.status();
    result.reason = reader.reason();
    if (refused()) {
        result.kind = HttpPostResult::Refused;
        result.location = reader.header("location");
        return result;
    }
    switch (reader.state()) {
    case HttpReplyReader::State::Reading: result.kind = HttpPostResult::TimedOut; break;
    case HttpReplyReader::State::TooLong: result.kind = HttpPostResult::TooLong; break;
    case HttpReplyReader::State::Malformed:
        result.kind = HttpPostResult::Malformed;
        result.problem = reader.problem();
        break;
    case HttpReplyReader::State::Done:
        result.kind = HttpPostResult::Answered;
        result.body = reader.body();
        break;
    }
    return result;
}

}  // namespace twpdial
