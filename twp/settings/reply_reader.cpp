#include "twp/settings/reply_reader.h"

namespace settings {

bool ReplyReader::add(const QByteArray& bytes)
{
    if (m_finished)
        return true;
    m_buffer += bytes;
    while (!m_finished && take_line()) {}
    return m_finished;
}

bool ReplyReader::take_line()
{
    const qsizetype cr = m_buffer.indexOf('\r');
    const qsizetype lf = m_buffer.indexOf('\n');
    if (cr < 0 && lf < 0)
        return false;
    // A line ends at the LF when there is no CR or the LF follows the CR directly; else at the CR.
    const qsizetype end = (lf >= 0 && (cr < 0 || lf == cr + 1)) ? lf : cr;
    if (end < 3) {
        m_buffer.remove(0, end + 1);
        return true;
    }
    const QByteArray code = m_buffer.left(3);
    if (code >= "200" && code <= "999") {
        if (m_buffer.at(3) == '-') {
            m_buffer.remove(0, end + 1);
            return true;
        }
        m_finished = true;
        // The value of the code's leading digits ("25x" counts as 25).
        int value = 0;
        for (char c : code) {
            if (c < '0' || c > '9')
                break;
            value = value * 10 + (c - '0');
        }
        m_reply = {value, {}};
        return false;
    }
    const QByteArray lead = code.toLower();
    if (lead == "+ok") {
        m_finished = true;
        m_reply = {0, QStringLiteral("+OK")};
    } else if (lead == "+er") {
        m_finished = true;
        m_reply = {0, QStringLiteral("+ERR")};
    }
    return false;
}

}  // namespace settings
