#pragma once
// The message text box of the main window: several lines, a vertical scroll bar, and a longest
// text it accepts (0: no limit), counted as the row will store it (a line break is CR LF). Typing
// or pasting beyond the limit keeps only what fits, as a single-line box with a maximum length does.
#include <QPlainTextEdit>

namespace mainwin {

class MessageTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MessageTextEdit(QWidget* parent = nullptr);

    void setMaxLength(int chars);
    int maxLength() const { return m_max; }

private:
    void trim_insertion(int position, int added);

    int m_max = 0;
    bool m_trimming = false;
};

}  // namespace mainwin
