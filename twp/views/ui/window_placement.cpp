/*
 * Restores and records where a window stands, through one settings key for each edge and size.
 * Restoring reads twips, turns them into pixels and tests the rectangle against the screens
 * present now; a place that fails the test gives way to the centred design size. Storing goes the
 * other way from the outer frame, so both directions must be called with the same prefix.
 */
#include "twp/views/ui/window_placement.h"

#include "twp/core/settings_store.h"
#include "twp/core/ui/window_procs.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace views {

namespace {

const QString kDisplay = QStringLiteral("display");

int px(int twips) { return core::to_pixels(twips); }

void centre(QWidget* window, int design_width, int design_height)
{
    window->resize(px(design_width), px(design_height));
    if (QWidget* main = core::main_window(); main && main != window && main->isVisible()) {
        core::center_on_form(window, main);
        return;
    }
    // Without a visible main window the primary screen's free area is the reference. A window
    // larger than that area would get a negative corner, so left and top stop at 0.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(), window->size());
        r.moveCenter(s->availableGeometry().center());
        window->move(std::max(0, r.left()), std::max(0, r.top()));
    }
}

}  // namespace

bool shown_on_a_screen(const QRect& rect)
{
    // Also catches a stored height of 0 or less, since place_from_settings tests only the width
    // itself.
    if (rect.width() <= 0 || rect.height() <= 0)
        return false;
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().intersects(rect))
            return true;
    return false;
}

void place_from_settings(QWidget* window, const QString& prefix, int design_width, int design_height)
{
    const auto get = [&](const char* what) { return core::get_setting_long(kDisplay, prefix + QLatin1String(what)); };
    const int width = get("_width");
    if (width <= 0) {
        centre(window, design_width, design_height);
        return;
    }
    const QRect stored(px(get("_left")), px(get("_top")), px(width), px(get("_height")));
    if (!shown_on_a_screen(stored)) {
        centre(window, design_width, design_height);
        return;
    }
    // The stored values are the outer frame; before the first show the frame is the window.
    window->move(stored.topLeft());
    window->resize(stored.size());
}

void store_placement(const QWidget* window, const QString& prefix)
{
    // Returning here leaves the placement stored earlier untouched, so a maximised frame does not
    // replace the normal size.
    if (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QRect outer = window->frameGeometry();
    const auto put = [&](const char* what, int pixels) {
        core::put_setting(kDisplay, prefix + QLatin1String(what), double(float(core::twips(pixels))));
    };
    put("_top", outer.top());
    put("_left", outer.left());
    put("_width", outer.width());
    put("_height", outer.height());
}

}  // namespace views
