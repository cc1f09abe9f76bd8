#include "twp/core/ui/window_procs.h"

#include "platform/seams/wait.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/print_file.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <optional>
#include <vector>

namespace core {

namespace {

QPointer<QWidget> g_main_window;

// What disable_form switched off, kept on the window itself so it goes away with it. The window
// itself is disabled as a whole (its focus kept) by the DisabledWindow it holds.
class DisableRecord : public QObject {
public:
    explicit DisableRecord(QWidget* window) : QObject(window), disabled(std::in_place, window)
    {
        setObjectName(name());
    }
    static QString name() { return QStringLiteral("tw_disable_record"); }

    std::vector<std::pair<QPointer<QAction>, bool>> actions;
    std::vector<std::pair<QPointer<QTimer>, bool>> timers;  // running before?
    std::optional<DisabledWindow> disabled;
};

DisableRecord* record_of(const QWidget* window)
{
    return window ? window->findChild<DisableRecord*>(DisableRecord::name(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Drops user input aimed at blocked windows. Installed on the application once.
class InputBlocker : public QObject {
public:
    QSet<const QWidget*> blocked;

    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (blocked.isEmpty() || !is_input(e->type()) || !obj->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(obj);
        if (!blocked.contains(w->window()))
            return false;
        if (e->type() == QEvent::Close && !e->spontaneous())
            return false;  // the program itself may still close the window
        if (e->type() == QEvent::ShortcutOverride)
            e->accept();  // taken by the "widget": no shortcut fires
        return true;
    }

    static bool is_input(QEvent::Type t)
    {
        switch (t) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::InputMethod:
        case QEvent::Close: return true;
        default: return false;
        }
    }
};

InputBlocker* blocker()
{
    static InputBlocker* b = nullptr;
    if (!b) {
        b = new InputBlocker;
        qApp->installEventFilter(b);
    }
    return b;
}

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
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

int to_pixels(double twips) { return int(std::lround(twips / twips_per_pixel())); }
double to_twips(int pixels) { return pixels * twips_per_pixel(); }

void disable_form(QWidget* window)
{
    if (!window)
        return;
    if (!record_of(window)) {
        auto* rec = new DisableRecord(window);
        for (QAction* a : window->findChildren<QAction*>())
            rec->actions.emplace_back(a, a->isEnabled());
        for (QTimer* t : window->findChildren<QTimer*>())
            rec->timers.emplace_back(t, t->isActive());
        for (auto& [a, was] : rec->actions)
            a->setEnabled(false);
        for (auto& [t, was] : rec->timers)
            t->stop();
    }
    platform::do_events();
}

void enable_form(QWidget* window)
{
    if (!window)
        return;
    if (DisableRecord* rec = record_of(window)) {
        for (auto& [a, wasEnabled] : rec->actions)
            if (a)
                a->setEnabled(wasEnabled);
        for (auto& [t, wasActive] : rec->timers)
            if (t && wasActive)
                t->start();
        rec->disabled.reset();
        delete rec;
    }
    window->unsetCursor();
    platform::do_events();
}

bool form_disabled(const QWidget* window) { return record_of(window) != nullptr; }

void block_window_input(QWidget* window, bool blocked)
{
    if (!window)
        return;
    if (blocked)
        blocker()->blocked.insert(window);
    else
        blocker()->blocked.remove(window);
}

bool window_input_blocked(const QWidget* window) { return blocker()->blocked.contains(window); }

int border_width(const QWidget* window)
{
    return int(std::lround(to_twips(window->frameGeometry().width() - window->width())));
}

int border_height(const QWidget* window)
{
    return int(std::lround(to_twips(window->frameGeometry().height() - window->height())));
}

void center_on_form(QWidget* window, const QWidget* over)
{
    if (!window || !over)
        return;
    const QRect o = over->frameGeometry();
    const QRect w = window->frameGeometry();
    const int middle_y = o.top() + o.height() / 2;
    const int middle_x = o.left() + o.width() / 2;
    const int top = std::max(0, middle_y - w.height() / 2);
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
    const int top = screen.top() + half(0.95 * screen.height()) - w.height() / 2;
    const int left = screen.left() + screen.width() / 2 - w.width() / 2;
    window->move(left, top);
}

bool form_loaded(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool form_visible(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0 && w->isVisible())
            return true;
    return false;
}

bool print_rich_text(QTextDocument& document, QPagedPaintDevice& chosen, int left_margin, int top_margin,
                     int right_margin, int bottom_margin, QString* why)
{
    PrintFile file(chosen);
    if (!file.open()) {
        if (why)
            *why = file.errorString();
        return false;
    }
    QPagedPaintDevice& device = file.device();
    // A point is 20 twips; the page layout measures margins from the paper's edges.
    device.setPageMargins(QMarginsF(left_margin / 20.0, top_margin / 20.0, right_margin / 20.0, bottom_margin / 20.0),
                          QPageLayout::Point);
    // QTextDocument::print lays the text out page by page and always ends: a page that takes no
    // text still advances, and an empty document gives one blank page.
    document.print(&device);
    if (!file.commit()) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

QString browse_for_folder(const QString& start_folder, const QString& prompt)
{
    const QString chosen = QFileDialog::getExistingDirectory(main_window(), prompt, start_folder);
    if (chosen.size() > 1)
        return strip_backslash(chosen);
    return chosen;
}

QString strip_backslash(const QString& text)
{
    if (!text.isEmpty() && text.endsWith(QLatin1Char('/')))
        return text.left(text.size() - 1);
    return text;
}

QWidget* main_window() { return g_main_window; }
void set_main_window(QWidget* window) { g_main_window = window; }

}  // namespace core
