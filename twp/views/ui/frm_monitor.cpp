#include "twp/views/ui/frm_monitor.h"

#include "twp/core/settings_store.h"
#include "twp/core/ui/frame_placement.h"
#include "twp/core/ui/window_procs.h"
#include "twp/views/monitor_lines.h"
#include "twp/views/ui/window_placement.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QListView>
#include <QMouseEvent>
#include <QScreen>

namespace views {

namespace {

const QString kDisplay = QStringLiteral("display");
const QString kScroll = QStringLiteral("connection_monitor_scroll");

int px(int twips) { return core::to_pixels(twips); }

}  // namespace

frmMonitor::frmMonitor(QWidget* main_window) : QWidget(main_window, Qt::Tool)
{
    setObjectName(QStringLiteral("frmMonitor"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    log_box = new QListView(this);
    log_box->setObjectName(QStringLiteral("log_box"));
    log_box->setAccessibleName(QStringLiteral("Activity Monitor"));
    log_box->setModel(&views::monitor_lines());
    log_box->setUniformItemSizes(true);
    log_box->setEditTriggers(QAbstractItemView::NoEditTriggers);
    log_box->viewport()->installEventFilter(this);
    connect(&views::monitor_lines(), &QAbstractItemModel::rowsInserted, this, &frmMonitor::line_added);
    show_caption();
}

bool frmMonitor::autoscroll() const { return core::get_setting_flag(kDisplay, kScroll) != 0; }

void frmMonitor::show_caption()
{
    setWindowTitle(autoscroll() ? QStringLiteral("Activity Monitor - autoscroll") : QStringLiteral("Activity Monitor"));
}

void frmMonitor::load()
{
    m_loaded = true;
    const auto get = [](const char* what) {
        return core::get_setting_long(kDisplay, QStringLiteral("connection_monitor_") + QLatin1String(what));
    };
    const QRect stored(px(get("left")), px(get("top")), px(get("width")), px(get("height")));
    if (shown_on_a_screen(stored)) {
        // The stored values are the outer frame, as the main window's are: the frame goes where
        // they say and the window inside it is smaller by the frame. Before the window was ever
        // shown its frame is not known yet (the main window's stands in for it when shown); a
        // window system that learns it only once the window is up (X11 with a window manager)
        // has then put the window, not its frame, at the stored place, so it is placed again
        // as soon as its frame is known.
        QMargins guess = core::frame_margins(this);
        if (guess.isNull() && parentWidget() && parentWidget()->isVisible())
            guess = core::frame_margins(parentWidget());
        QRect inside = stored.marginsRemoved(guess);
        inside.setSize(inside.size().expandedTo(QSize(1, 1)));
        setGeometry(inside);
        core::keep_frame_on(this, stored);
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
        // Nowhere to be seen (never placed, or on a screen gone since): the design size, centred.
        QRect r(0, 0, px(3885), px(3645));
        r.moveCenter(s->availableGeometry().center());
        setGeometry(r);
    }
    resize_logbox();
    show_caption();
}

void frmMonitor::setVisible(bool visible)
{
    // It opens with every line that has arrived.
    if (visible)
        views::monitor_lines().takeWaiting();
    // Placed before it is shown, so that it appears where it belongs.
    if (visible && !m_loaded && !isVisible())
        load();
    QWidget::setVisible(visible);
}

void frmMonitor::showEvent(QShowEvent* e)
{
    if (!m_loaded)
        load();
    QWidget::showEvent(e);
    // Lines that came while it was hidden did not scroll it.
    if (autoscroll())
        log_box->scrollToBottom();
}

void frmMonitor::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    resize_logbox();
}

void frmMonitor::resize_logbox()
{
    log_box->setGeometry(rect());
    const int rows = log_box->model()->rowCount();
    if (autoscroll() && rows > 0)
        log_box->setCurrentIndex(log_box->model()->index(rows - 1, 0));
}

void frmMonitor::line_added()
{
    // The new lines come into view without being left selected. Scrolling lays the list out at
    // once: a hidden list is scrolled when it shows instead.
    if (isVisible() && autoscroll())
        log_box->scrollToBottom();
}

void frmMonitor::toggle_autoscroll()
{
    core::put_setting(kDisplay, kScroll, qint32(~core::get_setting_flag(kDisplay, kScroll)));
    show_caption();
    const int rows = log_box->model()->rowCount();
    if (autoscroll() && rows > 0) {
        log_box->setCurrentIndex(log_box->model()->index(rows - 1, 0));
        log_box->scrollToBottom();
    }
}

bool frmMonitor::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == log_box->viewport() && e->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        toggle_autoscroll();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void frmMonitor::closeEvent(QCloseEvent* e)
{
    if (QWidget* main = parentWidget())
        if (auto* item = main->findChild<QAction*>(QStringLiteral("view_connection_monitor")))
            item->setChecked(false);
    core::put_setting(kDisplay, QStringLiteral("connection_monitor_visible"), false);
    const QRect outer = frameGeometry();
    const auto put = [](const char* what, int pixels) {
        core::put_setting(kDisplay, QStringLiteral("connection_monitor_") + QLatin1String(what),
                          double(float(core::twips(pixels))));
    };
    put("top", outer.top());
    put("left", outer.left());
    put("height", outer.height());
    put("width", outer.width());
    // The rows go with the window; the next line starts a new list.
    views::monitor_lines().clear();
    m_loaded = false;
    e->accept();
}

}  // namespace views
