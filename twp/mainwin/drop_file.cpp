#include "twp/mainwin/drop_file.h"

#include "common/ansi_text.h"

namespace mainwin {

namespace {

// Reads lines the way the file's writers expect: CR or CR LF ends a line, and a last line needs no
// ending. LF alone is an ordinary character.
class LineReader {
public:
    explicit LineReader(const QByteArray& b) : m_b(b) {}
    bool atEnd() const { return m_pos >= m_b.size(); }
    QByteArray next()
    {
        const qsizetype cr = m_b.indexOf('\r', m_pos);
        const qsizetype end = cr < 0 ? m_b.size() : cr;
        QByteArray line = m_b.mid(m_pos, end - m_pos);
        m_pos = end;
        if (cr >= 0) {
            ++m_pos;
            if (m_pos < m_b.size() && m_b[m_pos] == '\n')
                ++m_pos;
        }
        return line;
    }

private:
    const QByteArray& m_b;
    qsizetype m_pos = 0;
};

qsizetype leadingBlanks(const QString& s)
{
    qsizetype a = 0;
    while (a < s.size() && s[a] == u' ')
        ++a;
    return a;
}

}  // namespace

std::optional<IntakeMessage> parse_drop_file(const QByteArray& bytes)
{
    LineReader in(bytes);
    if (in.atEnd())
        return std::nullopt;
    QString recipient = tw::from_ansi(in.next()).toLower().left(kDropRecipientChars);
    recipient.replace(u'"', u',').replace(u'\'', u',');
    if (in.atEnd())
        return std::nullopt;
    const QString sender = tw::from_ansi(in.next()).left(kDropSenderChars);
    if (in.atEnd())
        return std::nullopt;

    QString text;
    for (int n = 0; n < kDropMessageLines && !in.atEnd(); ++n) {
        text += tw::from_ansi(in.next());
        text += QStringLiteral("\r\n");
        // Once the text after its leading blanks is longer than the cut, later lines cannot
        // change what is kept.
        if (text.size() - leadingBlanks(text) > kDropMessageChars)
            break;
    }
    text = trim_blanks(text);
    if (text.size() > kDropMessageChars)
        text = trim_blanks(text.left(kDropMessageChars));
    return IntakeMessage{recipient, sender, text};
}

}  // namespace mainwin
