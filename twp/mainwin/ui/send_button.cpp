/*
 * Draws a passing frame in place of the button's caption: the two setters store or drop it and ask
 * for a repaint, and paintEvent swaps it into the style option alone.
 */
#include "twp/mainwin/ui/send_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace mainwin {

void SendButton::showFrame(const QString& frame)
{
    m_frame = frame;
    update();
}

void SendButton::endFrames()
{
    m_frame.reset();
    update();
}

void SendButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownText();
    painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace mainwin
