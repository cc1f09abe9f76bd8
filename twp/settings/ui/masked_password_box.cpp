#include "twp/settings/ui/masked_password_box.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace settings {

MaskedPasswordBox::MaskedPasswordBox(int limit, QWidget* parent) : QLineEdit(parent), m_kept(limit)
{
    setContextMenuPolicy(Qt::NoContextMenu);  // no paste or cut from the menu
    setAcceptDrops(false);
    setDragEnabled(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Any change of the visible text that did not come from the key rules is undone at once.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_updating && text() != m_kept.masks())
            show_masks();
    });
}

void MaskedPasswordBox::set_password(const QString& text)
{
    m_kept.set_text(text);
    show_masks();
    emit password_changed(m_kept.text());
}

void MaskedPasswordBox::show_masks()
{
    m_updating = true;
    setText(m_kept.masks());
    setCursorPosition(m_kept.caret());
    m_updating = false;
}

void MaskedPasswordBox::keyPressEvent(QKeyEvent* e)
{
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = hasSelectedText() ? int(selectedText().size()) : 0;
    const Qt::KeyboardModifiers mods = e->modifiers()
        & ~(Qt::KeypadModifier | Qt::ShiftModifier | Qt::GroupSwitchModifier);

    int code = -1;
    if (e->key() == Qt::Key_Backspace && mods == Qt::NoModifier)
        code = 8;
    else if (e->key() == Qt::Key_Delete && mods == Qt::NoModifier)
        code = 0;
    else if (mods == Qt::NoModifier && e->text().size() == 1) {
        const ushort c = e->text().at(0).unicode();
        if (c >= 32 && c <= 126)
            code = c;
        else if (c >= 32)
            code = 1;  // a character outside the range: nothing kept, nothing shown
    }

    if (code >= 0) {
        const QString before = m_kept.text();
        m_kept.key(code, start, length);
        show_masks();
        if (m_kept.text() != before)
            emit password_changed(m_kept.text());
        e->accept();
        return;
    }
    // Editing keys the rules do not know (paste, cut, undo, Ctrl+Backspace...) change nothing;
    // moving the caret, selecting and Enter go on to the box and the dialog.
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo)
        || e->matches(QKeySequence::Redo) || e->matches(QKeySequence::DeleteEndOfWord)
        || e->matches(QKeySequence::DeleteStartOfWord) || e->matches(QKeySequence::DeleteEndOfLine)
        || e->matches(QKeySequence::DeleteCompleteLine) || e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete
        || e->key() == Qt::Key_Insert) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
    if (text() != m_kept.masks())
        show_masks();
}

void MaskedPasswordBox::inputMethodEvent(QInputMethodEvent* e)
{
    e->accept();  // composed characters are outside 32..126 or come without a key: never kept
}

}  // namespace settings
