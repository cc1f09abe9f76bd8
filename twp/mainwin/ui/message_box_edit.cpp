#include "twp/mainwin/ui/message_box_edit.h"

#include "twp/mainwin/send_rows.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace mainwin {

MessageTextEdit::MessageTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { trim_insertion(position, added); });
}

void MessageTextEdit::setMaxLength(int chars)
{
    m_max = chars > 0 ? chars : 0;
    // A text already longer keeps its first characters.
    const QString text = toPlainText();
    const int excess = stored_message_length(text) - m_max;
    if (m_max > 0 && excess > 0) {
        QTextCursor c(document());
        c.setPosition(int(text.size()) - chars_over_limit(text, excess));
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
}

void MessageTextEdit::trim_insertion(int position, int added)
{
    if (m_max <= 0 || m_trimming || added <= 0)
        return;
    // The limit is on the text as a row stores it, where a line break takes two characters.
    const QString text = toPlainText();
    const int excess = stored_message_length(text) - m_max;
    if (excess <= 0)
        return;
    // A whole new text reports the document's closing paragraph mark as added too.
    const int end = std::min(position + added, int(text.size()));
    const int cut = chars_over_limit(text.mid(position, end - position), excess);
    m_trimming = true;
    QTextCursor c(document());
    c.setPosition(end - cut);
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    m_trimming = false;
}

}  // namespace mainwin
