#include "twp/mainwin/ui/quick_button.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>

namespace mainwin {

QString QuickButton::shownText() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The style keeps a margin on each side of the caption inside the contents.
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
    return fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, room.width() - margin), Qt::TextShowMnemonic);
}

void QuickButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownText();
    painter.drawControl(QStyle::CE_PushButton, option);
}

bool QuickButton::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        const QString shown = shownText();
        if (toolTip().isEmpty() && shown != text()) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
            return true;
        }
    }
    return QPushButton::event(e);
}

void QuickButton::keyPressEvent(QKeyEvent* e)
{
    // A push button that is no dialog's default answers Space only; Enter does the same here.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        e->accept();
        return;
    }
    QPushButton::keyPressEvent(e);
}

}  // namespace mainwin
