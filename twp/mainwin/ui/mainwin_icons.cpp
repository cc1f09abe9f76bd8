/*
 * Paints the toolbar and program pictures with QPainter calls at run time. tool_icon makes one
 * transparent pixmap per size, scales a painter so that 32 units span it, and lets draw paint the
 * same picture into each; Qt then picks the size that suits the place. draw has one block per
 * ToolIcon value and leaves the painter with the pen and brush of its last shape, so each pixmap
 * gets a fresh painter. Nothing is cached: every call of tool_icon draws all sizes again.
 */
#include "twp/mainwin/ui/mainwin_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <cmath>

namespace mainwin {

namespace {

const QColor kOutline(60, 60, 70);

// The width is in grid units and scales with the painter: 2.0 comes out as 1 pixel in the 16 pixel
// picture and as 3 pixels in the 48 pixel one. The round caps also turn a drawPoint into a round
// dot as wide as the pen.
QPen pen(const QColor& c, double w = 2.0)
{
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// Every picture is drawn on a 32 x 32 grid.
void draw(QPainter& p, ToolIcon which)
{
    // There is no default branch, so a compiler can warn when a new ToolIcon value has no block
    // here. A value without a block would give a fully transparent icon.
    switch (which) {
    case ToolIcon::CancelAll: {
        QPolygonF oct;
        // Starting at 22.5 degrees stands the octagon on a flat side: the corners at 67.5 and
        // 112.5 degrees both get y = 16 + 14 * 0.924, about 28.9.
        for (int i = 0; i < 8; ++i) {
            const double a = (22.5 + 45.0 * i) * M_PI / 180.0;
            oct << QPointF(16 + 14 * std::cos(a), 16 + 14 * std::sin(a));
        }
        p.setPen(pen(QColor(140, 20, 20), 1.5));
        p.setBrush(QColor(210, 40, 40));
        p.drawPolygon(oct);
        p.setPen(pen(Qt::white, 3.5));
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
        break;
    }
    case ToolIcon::Scheduled: {
        p.setPen(pen(kOutline, 2));
        p.setBrush(QColor(250, 250, 245));
        p.drawEllipse(QPointF(16, 16), 13, 13);
        p.setPen(pen(QColor(30, 80, 170), 2.5));
        p.drawLine(QPointF(16, 16), QPointF(16, 8));
        p.drawLine(QPointF(16, 16), QPointF(22, 19));
        p.setPen(pen(kOutline, 1.5));
        // The twelve marks sit 30 degrees apart at radius 10.5, inside the face of radius 13 and
        // beyond the hands, which reach 8 and about 6.7 units from the centre.
        for (int i = 0; i < 12; ++i) {
            const double a = i * 30 * M_PI / 180.0;
            p.drawPoint(QPointF(16 + 10.5 * std::cos(a), 16 + 10.5 * std::sin(a)));
        }
        break;
    }
    case ToolIcon::Pending: {
        p.setPen(pen(kOutline, 2));
        p.drawLine(QPointF(8, 4), QPointF(24, 4));
        p.drawLine(QPointF(8, 28), QPointF(24, 28));
        QPainterPath glass;
        // The outline runs clockwise from the upper left and ends on its starting point, so it
        // needs no closing call. Its neck at y = 16 is 2 units wide, from x = 15 to 17.
        glass.moveTo(10, 5);
        glass.lineTo(22, 5);
        glass.cubicTo(22, 13, 17, 14, 17, 16);
        glass.cubicTo(17, 18, 22, 19, 22, 27);
        glass.lineTo(10, 27);
        glass.cubicTo(10, 19, 15, 18, 15, 16);
        glass.cubicTo(15, 14, 10, 13, 10, 5);
        p.setBrush(QColor(225, 240, 250));
        p.drawPath(glass);
        // The sand is drawn after the glass and without a pen, so no outline cuts through it.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 170, 40));
        p.drawPolygon(QPolygonF({QPointF(12, 9), QPointF(20, 9), QPointF(16, 15)}));
        p.drawPolygon(QPolygonF({QPointF(16, 20), QPointF(21, 26), QPointF(11, 26)}));
        break;
    }
    case ToolIcon::Sent: {
        p.setPen(pen(QColor(20, 110, 40), 1.5));
        p.setBrush(QColor(50, 170, 70));
        p.drawEllipse(QPointF(16, 16), 13, 13);
        p.setPen(pen(Qt::white, 3.5));
        p.drawPolyline(QPolygonF({QPointF(9, 16.5), QPointF(14, 21.5), QPointF(23, 11)}));
        break;
    }
    case ToolIcon::Bad: {
        p.setPen(pen(QColor(150, 100, 0), 1.5));
        p.setBrush(QColor(245, 190, 30));
        p.drawPolygon(QPolygonF({QPointF(16, 3), QPointF(30, 28), QPointF(2, 28)}));
        p.setPen(pen(QColor(40, 30, 0), 3.5));
        p.drawLine(QPointF(16, 11), QPointF(16, 19));
        // A single point with the 3.5 wide round pen makes the dot of the exclamation mark.
        p.drawPoint(QPointF(16, 24));
        break;
    }
    case ToolIcon::History: {
        p.setPen(pen(QColor(70, 40, 20), 1.5));
        p.setBrush(QColor(150, 80, 40));
        p.drawRoundedRect(QRectF(6, 3, 21, 26), 2, 2);
        p.setBrush(QColor(250, 245, 230));
        p.drawRect(QRectF(9, 5, 16, 21));
        p.setPen(pen(QColor(150, 130, 100), 1.5));
        for (int y = 10; y <= 22; y += 4)
            p.drawLine(QPointF(12, y), QPointF(22, y));
        break;
    }
    case ToolIcon::ActivityLog: {
        QPainterPath page;
        page.moveTo(7, 3);
        page.lineTo(20, 3);
        page.lineTo(26, 9);
        page.lineTo(26, 29);
        page.lineTo(7, 29);
        page.closeSubpath();
        p.setPen(pen(kOutline, 1.5));
        p.setBrush(Qt::white);
        p.drawPath(page);
        // A polyline is not filled, so the fold of the corner adds two strokes over the white
        // page.
        p.drawPolyline(QPolygonF({QPointF(20, 3), QPointF(20, 9), QPointF(26, 9)}));
        p.setPen(pen(QColor(40, 90, 170), 1.8));
        // Lines at y = 17 and 25 leave 1 when divided by 8 and end at x = 20; those at 13 and 21
        // leave 5 and end at 23, which gives the text a ragged edge.
        for (int y = 13; y <= 25; y += 4)
            p.drawLine(QPointF(10, y), QPointF(y % 8 == 1 ? 20 : 23, y));
        break;
    }
    case ToolIcon::ActivityMonitor: {
        p.setPen(pen(kOutline, 1.5));
        p.setBrush(QColor(70, 75, 85));
        p.drawRoundedRect(QRectF(3, 4, 26, 19), 2, 2);
        p.setBrush(QColor(20, 40, 30));
        p.drawRect(QRectF(6, 7, 20, 13));
        p.setPen(pen(QColor(80, 230, 110), 1.8));
        p.drawPolyline(QPolygonF({QPointF(7, 14), QPointF(11, 14), QPointF(13, 9), QPointF(16, 18), QPointF(18, 12),
                                  QPointF(20, 14), QPointF(25, 14)}));
        p.setPen(pen(kOutline, 2));
        p.drawLine(QPointF(16, 23), QPointF(16, 27));
        p.drawLine(QPointF(10, 28), QPointF(22, 28));
        break;
    }
    case ToolIcon::ClearMessage: {
        // The eraser is drawn in axes of its own, centred on the picture and turned 35 degrees
        // anticlockwise. Without the matching restore, the table line below would be tilted and
        // shifted too.
        p.save();
        p.translate(16, 16);
        p.rotate(-35);
        p.setPen(pen(kOutline, 1.5));
        p.setBrush(QColor(235, 110, 140));
        p.drawRoundedRect(QRectF(-12, -6, 13, 12), 2, 2);
        p.setBrush(QColor(90, 130, 210));
        p.drawRoundedRect(QRectF(1, -6, 11, 12), 2, 2);
        p.restore();
        p.setPen(pen(QColor(120, 120, 120), 1.5));
        p.drawLine(QPointF(4, 29), QPointF(28, 29));
        break;
    }
    case ToolIcon::ClearRecipients: {
        p.setPen(pen(kOutline, 1.2));
        p.setBrush(QColor(110, 150, 210));
        p.drawEllipse(QPointF(11, 10), 5, 5);
        // Qt takes these angles in sixteenths of a degree, so 180 * 16 is half a circle, here the
        // upper half: the box from y = 16 to 32 shows shoulders from 16 to 24.
        p.drawChord(QRectF(3, 16, 16, 16), 0, 180 * 16);
        p.setBrush(QColor(150, 185, 230));
        p.drawEllipse(QPointF(20, 9), 4.5, 4.5);
        p.drawChord(QRectF(13, 15, 14, 14), 0, 180 * 16);
        p.setPen(pen(QColor(140, 20, 20), 1.2));
        p.setBrush(QColor(210, 40, 40));
        p.drawEllipse(QPointF(24, 24), 6.5, 6.5);
        p.setPen(pen(Qt::white, 2.5));
        p.drawLine(QPointF(20.5, 24), QPointF(27.5, 24));
        break;
    }
    case ToolIcon::Schedule: {
        p.setPen(pen(kOutline, 1.5));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(4, 6, 24, 23), 2, 2);
        p.setBrush(QColor(200, 50, 50));
        p.drawRect(QRectF(4, 6, 24, 6));
        p.setPen(pen(kOutline, 2.5));
        p.drawLine(QPointF(10, 3), QPointF(10, 8));
        p.drawLine(QPointF(22, 3), QPointF(22, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 120, 130));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                p.drawRect(QRectF(7 + c * 5, 15 + r * 4.5, 3, 3));
        // Paints over the day in column 2, row 1 of the grid above: x = 7 + 2 * 5 = 17 and y = 15
        // + 4.5 = 19.5. Change both together.
        p.setBrush(QColor(30, 80, 170));
        p.drawRect(QRectF(17, 19.5, 3, 3));
        break;
    }
    case ToolIcon::Program: {
        p.setPen(pen(QColor(25, 45, 80), 1.5));
        p.setBrush(QColor(45, 85, 150));
        p.drawRoundedRect(QRectF(5, 3, 22, 27), 4, 4);
        p.setBrush(QColor(185, 220, 170));
        p.drawRoundedRect(QRectF(8, 7, 16, 10), 1.5, 1.5);
        p.setPen(pen(QColor(40, 70, 40), 1.3));
        p.drawLine(QPointF(10, 10.5), QPointF(21, 10.5));
        p.drawLine(QPointF(10, 13.5), QPointF(17, 13.5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 225, 235));
        for (int c = 0; c < 3; ++c)
            p.drawEllipse(QPointF(11 + c * 5, 23), 1.8, 1.8);
        p.setBrush(QColor(240, 170, 40));
        p.drawEllipse(QPointF(24, 5.5), 3, 3);
        break;
    }
    }
}

}  // namespace

// Needs a running QGuiApplication, as QPixmap does, so it can't be used to fill a global.
QIcon tool_icon(ToolIcon which)
{
    QIcon icon;
    for (int size : {16, 20, 24, 32, 48}) {
        QPixmap pm(size, size);
        // A new pixmap has undefined contents; without the fill, the area around the picture could
        // show rubbish.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 32.0, size / 32.0);
        draw(p, which);
        // The painter has to let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace mainwin
