#pragma once
// How much of a peer's text the activity log keeps. A server, gateway or modem decides how much it
// sends; the log must not grow with it (a reply of megabytes written at every retry fills the
// disk). Whatever a peer sent goes to the log through these: the first kLogExcerptChars
// characters, then a note of how many were left out.
#include <QString>

namespace common {

inline constexpr qsizetype kLogExcerptChars = 2048;

// " ... (n more characters not logged)"
QString omitted_note(qsizetype n);
// The note for a text of size characters (or bytes) logged up to limit; empty when it fits.
QString omitted_beyond(qsizetype size, qsizetype limit = kLogExcerptChars);

// The text when it fits in limit characters, else its first limit characters and the note.
QString log_excerpt(const QString& text, qsizetype limit = kLogExcerptChars);

// A share of the log for one peer exchange that is traced in pieces (reply lines as they come):
// each piece gets what is left of the share, and once it is used up pieces are only counted.
class LogShare {
public:
    explicit LogShare(qsizetype limit = kLogExcerptChars) : m_left(limit) {}
    // The piece as far as the share goes; empty (and counted) once nothing is left.
    QString take(const QString& piece);
    // The note for the pieces left out whole, empty when none were.
    QString leftOut() const { return m_skipped > 0 ? omitted_note(m_skipped) : QString(); }

private:
    qsizetype m_left;
    qsizetype m_skipped = 0;
};

}  // namespace common
