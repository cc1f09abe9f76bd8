/*
 * Turns the bytes of a drop file into a message: the first line is the recipient, the second the
 * sender, and the following lines the text. parse_drop_file() decodes the bytes, takes the lines
 * one by one from LineReader and gives the joined text to bound_message_text(); a rejected file
 * yields no message and a reason.
 */
#include "twp/intake/drop_file.h"

#include "platform/text/ansi_text.h"

namespace intake {

namespace {

// Reads lines as their writers end them: CR LF (Windows programs), LF (Linux programs) or CR; a
// last line needs no ending.
class LineReader {
public:
    // Only a reference is kept, so the text must outlive the reader.
    explicit LineReader(const QString& t) : m_t(t) {}
    bool atEnd() const { return m_pos >= m_t.size(); }
    QString next()
    {
        qsizetype end = m_pos;
        while (end < m_t.size() && m_t[end] != u'\r' && m_t[end] != u'\n')
            ++end;
        QString line = m_t.mid(m_pos, end - m_pos);
        m_pos = end;
        // CR and then LF are skipped as one ending, while LF followed by CR counts as two, with an
        // empty line between.
        if (m_pos < m_t.size() && m_t[m_pos] == u'\r')
            ++m_pos;
        if (m_pos < m_t.size() && m_t[m_pos] == u'\n')
            ++m_pos;
        return line;
    }

private:
    const QString& m_t;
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

std::optional<core::IntakeMessage> parse_drop_file(const QByteArray& bytes, DropFileFault* fault)
{
    auto fail = [fault](DropFileFault why) -> std::optional<core::IntakeMessage> {
        if (fault)
            *fault = why;
        return std::nullopt;
    };
    const QString content = platform::decode_text_file(bytes);
    if (content.contains(QChar(0)))
        return fail(DropFileFault::ZeroCharacter);
    LineReader in(content);
    if (in.atEnd())
        return fail(DropFileFault::Incomplete);
    // Lower-casing can change the length, so the cut comes after it; the quotes are replaced one
    // for one and keep it.
    QString recipient = in.next().toLower().left(kDropRecipientChars);
    recipient.replace(u'"', u',').replace(u'\'', u',');
    if (in.atEnd())
        return fail(DropFileFault::Incomplete);
    const QString sender = in.next().left(kDropSenderChars);
    // An ended sender line alone is not enough: "bob\namy\n" is incomplete, "bob\namy\n\n" has an
    // empty message line.
    if (in.atEnd())
        return fail(DropFileFault::Incomplete);

    QString text;
    for (int n = 0; n < kDropMessageLines && !in.atEnd(); ++n) {
        text += in.next();
        text += QStringLiteral("\r\n");
        // Once the text after its leading blanks is longer than the cut, later lines cannot
        // change what is kept.
        if (text.size() - leadingBlanks(text) > kDropMessageChars)
            break;
    }
    if (fault)
        *fault = DropFileFault::None;
    return core::IntakeMessage{recipient, sender, bound_message_text(text)};
}

QString bound_message_text(const QString& text)
{
    // Trimming first keeps leading blanks from using up the limit; trimming again removes a blank
    // left at the cut. With a limit of 5, "abcd efgh" becomes "abcd".
    const QString trimmed = core::trim_blanks(text);
    return trimmed.size() > kDropMessageChars ? core::trim_blanks(trimmed.left(kDropMessageChars)) : trimmed;
}

}  // namespace intake
