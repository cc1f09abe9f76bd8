#include "twp/mainwin/ui/message_box_edit.h"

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
    const int excess = int(toPlainText().size()) - m_max;
    if (m_max > 0 && excess > 0) {
        QTextCursor c(document());
        c.setPosition(m_max);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
}

void MessageTextEdit::trim_insertion(int position, int added)
{
    if (m_max <= 0 || m_trimming || added <= 0)
        return;
    // characterCount() counts the document's closing paragraph mark as well.
    const int excess = document()->characterCount() - 1 - m_max;
    if (excess <= 0)
        return;
    const int cut = std::min(excess, added);
    m_trimming = true;
    QTextCursor c(document());
    c.setPosition(position + added - cut);
    c.setPosition(position + added, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    m_trimming = false;
}

}  // namespace mainwin
