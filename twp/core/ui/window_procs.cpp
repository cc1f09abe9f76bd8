/*
 * Converts between pixels and twips at the primary screen's resolution, measures window frames in
 * twips and centres windows over another window or on their screen. It also keeps the main window
 * in a guarded pointer, which turns null when that window is destroyed.
 */
#include "twp/core/ui/window_procs.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace core {

namespace {

QPointer<QWidget> g_main_window;

// Whole-number halving of a rounded value, as the centring rules take it.
int half(double v) { return int(std::nearbyint(v)) / 2; }

QScreen* screen_of(const QWidget* w)
{
    QScreen* s = w ? w->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}

}  // namespace

double twips_per_pixel()
{
    QScreen* s = QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInchY() : 96.0;
    // An inch has 1440 twips, so 96 dpi gives 15 per pixel; a missing screen or a dpi of zero
    // counts as 96.
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

int to_pixels(double twips) { return int(std::lround(twips / twips_per_pixel())); }
double to_twips(int pixels) { return pixels * twips_per_pixel(); }
int twips(int pixels) { return int(std::lround(to_twips(pixels))); }

// Both side borders together; 0 while the window has no frame yet.
int border_width(const QWidget* window) { return twips(window->frameGeometry().width() - window->width()); }

int border_height(const QWidget* window) { return twips(window->frameGeometry().height() - window->height()); }

void center_on_form(QWidget* window, const QWidget* over)
{
    if (!window || !over)
        return;
    const QRect o = over->frameGeometry();
    const QRect w = window->frameGeometry();
    const int middle_y = o.top() + o.height() / 2;
    const int middle_x = o.left() + o.width() / 2;
    const int top = std::max(0, middle_y - w.height() / 2);
    // A window 700 wide over one at left 100, 400 wide, would start at 300 - 350 = -50 and is put
    // at 0.
    const int left = std::max(0, middle_x - w.width() / 2);
    window->move(left, top);
}

void center_on_screen(QWidget* window)
{
    if (!window)
        return;
    QScreen* s = screen_of(window);
    const QRect screen = s ? s->geometry() : QRect(0, 0, 1024, 768);
    const QRect w = window->frameGeometry();
    // The middle sits slightly above the screen's: at height 768, 729.6 rounds to 730 and halves
    // to 365, so a window 200 high starts 265 down.
    const int top = screen.top() + half(0.95 * screen.height()) - w.height() / 2;
    const int left = screen.left() + screen.width() / 2 - w.width() / 2;
    window->move(left, top);
}

QWidget* main_window() { return g_main_window; }
void set_main_window(QWidget* window) { g_main_window = window; }

}  // namespace core
