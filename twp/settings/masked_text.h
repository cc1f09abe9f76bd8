#pragma once
// The kept text behind a masked password box. The box never shows the password: it shows one "*"
// per kept character, and only these rules change the kept text; any other edit of the visible
// text (a paste, a cut, a character outside 32..126) is undone on the screen at once.
#include <QString>

namespace settings {

class MaskedText {
public:
    explicit MaskedText(int limit) : m_limit(limit) {}

    // A key with character code `code` at selection start `start` with `length` characters
    // selected: 8 Backspace, 0 the Delete key, 32..126 a printable character; any other code
    // changes nothing. Then the change steps run: the kept text is cut to the limit and the caret
    // put at caret_pos (at most the text's end).
    void key(int code, int start, int length);

    // Replaces the kept text (loading a window); cut to the limit, caret at 0.
    void set_text(const QString& text);

    const QString& text() const { return m_text; }
    QString masks() const { return QString(m_text.size(), QLatin1Char('*')); }
    int caret() const { return m_caret < m_text.size() ? m_caret : int(m_text.size()); }
    int limit() const { return m_limit; }

private:
    void change();

    QString m_text;
    int m_caret = 0;
    int m_limit;
};

}  // namespace settings
