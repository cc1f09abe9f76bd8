#include "twp/views/ui/modem_log_form.h"

#include "common/log_file.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/window_factories.h"
#include "twp/core/ui/window_keys.h"
#include "twp/core/ui/window_procs.h"
#include "twp/core/ui/work_progress.h"
#include "twp/views/log_tail.h"
#include "twp/views/view_layout.h"
#include "twp/views/ui/frm_find.h"
#include "twp/views/ui/print_target.h"
#include "twp/views/ui/window_placement.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QPagedPaintDevice>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>

namespace views {

namespace {

int px(int twips) { return core::to_pixels(twips); }

const QString kPrefix = QStringLiteral("activity");
// About the most characters of one line a print holds at a time.
constexpr int kPrintPartChars = 64 * 1024;

}  // namespace

modem_log_form::modem_log_form(const core::WindowContext&) : modem_log_form(core::state().global_db_folder) {}

modem_log_form::modem_log_form(const QString& log_folder) : QDialog(nullptr), m_folder(log_folder)
{
    setObjectName(QStringLiteral("modem_log_form"));
    setWindowTitle(QStringLiteral("Activity Log"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);

    m_lines = new QStringListModel(this);
    log_list = new QListView(this);
    log_list->setObjectName(QStringLiteral("log_list"));
    log_list->setAccessibleName(QStringLiteral("Activity Log"));
    log_list->setModel(m_lines);
    log_list->setUniformItemSizes(true);
    log_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    log_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Find goes on from the selected line: the focus selects none.
    core::keep_selection_on_focus(log_list);

    const auto button = [this](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        m_buttons.push_back(b);
        return b;
    };
    btnRefresh = button(QStringLiteral("Refresh"), "btnRefresh");
    Command1 = button(QStringLiteral("Print"), "Command1");
    Command4 = button(QStringLiteral("Purge"), "Command4");
    Command3 = button(QStringLiteral("Clipboard"), "Command3");
    btnFind = button(QStringLiteral("Find"), "btnFind");
    btnClose = button(QStringLiteral("Close"), "btnClose");
    btnClose->setDefault(true);
    connect(btnRefresh, &QPushButton::clicked, this, &modem_log_form::refresh);
    connect(Command1, &QPushButton::clicked, this, &modem_log_form::print);
    connect(Command4, &QPushButton::clicked, this, &modem_log_form::purge);
    connect(Command3, &QPushButton::clicked, this, &modem_log_form::to_clipboard);
    connect(btnFind, &QPushButton::clicked, this, &modem_log_form::find);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    place_from_settings(this, kPrefix, 6495, 5295);
    apply_layout();
}

QString modem_log_form::log_path() const
{
    // The engine writes "TWP.log"; an older installation's "twp.log" is the same log.
    return common::findLogFile(m_folder);
}

bool modem_log_form::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && m_first_activation) {
        m_first_activation = false;
        QTimer::singleShot(0, this, &modem_log_form::refresh);
    }
    return QDialog::event(e);
}

void modem_log_form::refresh()
{
    QModelIndex last;
    {
        const core::DisabledWindow work(this);
        platform::do_events();
        m_lines->setStringList({});
        const LogTail tail = read_log_tail(log_path(), kLogShownChars, [] { platform::do_events(); });
        m_lines->setStringList(tail.lines);
        log_list->clearSelection();
        // The last line is current before the lines can take the focus back, so the focus finds it
        // (not the top line in view) and a screen reader is sent to no other line on the way.
        if (m_lines->rowCount() > 0)
            last = m_lines->index(m_lines->rowCount() - 1);
        if (last.isValid())
            log_list->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    }
    // Disabled while it read, the window lost its focus: the lines take it (the window opens on
    // them).
    if (!focusWidget() || !focusWidget()->isEnabled())
        log_list->setFocus(Qt::OtherFocusReason);
    // The end of the log in view, no row left selected; its last line told of to a screen reader
    // where the user is on the lines (a Refresh leaves the user on Refresh, and the reader there).
    if (last.isValid()) {
        if (log_list->hasFocus())
            core::make_current_told(log_list, last, QItemSelectionModel::NoUpdate);
        log_list->scrollTo(last);
    }
}

void modem_log_form::print()
{
    const core::DisabledWindow work(this);
    platform::do_events();
    const QString path = log_path();
    if (QFileInfo::exists(path)) {
        std::unique_ptr<QPagedPaintDevice> device = choose_printer(this);
        std::optional<LinePrinter> printing;
        if (device)
            printing.emplace(*device, QStringLiteral("Courier"), 8);
        if (printing && !printing->refused()) {
            // The whole file as it is on disk now, under three heading lines, read and printed a
            // line at a time, the window answering meanwhile; a print stopped half way is
            // abandoned. A long line comes in parts of whole printed lines, so it prints as it
            // would whole.
            LinePrinter& printer = *printing;
            printer.add(QStringLiteral("   "));
            printer.add(QString(29, QLatin1Char(' ')) + QStringLiteral("Communication Log"));
            printer.add(QStringLiteral(" "));
            const QPointer<modem_log_form> self = this;
            LinesRead read = LinesRead::Stopped;
            {
                core::WorkProgress progress(this, QStringLiteral("Printing..."));
                read = read_log_lines(
                    path, printer.columns() * std::max(1, kPrintPartChars / printer.columns()),
                    [&](const QString& part) { printer.add(part); }, std::ref(progress));
            }
            if (read == LinesRead::Stopped)
                printer.abort();
            else
                printer.finish();
            if (!self)
                return;
        }
    }
}

void modem_log_form::to_clipboard()
{
    const core::DisabledWindow work(this);
    platform::do_events();
    QString text;
    for (const QString& line : m_lines->stringList())
        text += line + QStringLiteral("\r\n");
    QGuiApplication::clipboard()->setText(text);
}

void modem_log_form::purge()
{
    if (platform::msgbox(QStringLiteral("Are you sure you want to delete this log?"), platform::Buttons::YesNo,
                         QStringLiteral("Purge Confirmation"))
        != platform::Answer::Yes)
        return;
    const core::DisabledWindow work(this);
    platform::do_events();
    const QString path = log_path();
    if (QFileInfo::exists(path))
        QFile::remove(path);
    m_lines->setStringList({});
}

void modem_log_form::find() { frmFind::open_for(this, log_list); }

void modem_log_form::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    apply_layout();
}

void modem_log_form::apply_layout()
{
    if (m_laying_out || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        return;
    m_laying_out = true;
    const LayoutRule rule{6300, 7, false, 855, int(m_buttons.size())};
    const QRect outer = frameGeometry();
    const FrameLayout l = frame_layout(rule, core::twips(outer.width()), core::twips(outer.height()),
                                       core::twips(width()), core::twips(height()));
    log_list->setGeometry(px(l.list.left()), px(l.list.top()), px(l.list.width()), px(l.list.height()));
    for (size_t k = 0; k < m_buttons.size(); ++k)
        m_buttons[k]->setGeometry(px(l.button_lefts[k]), px(l.button_top), px(855), px(375));
    const QSize client(px(l.window_width) - (outer.width() - width()),
                       px(l.window_height) - (outer.height() - height()));
    m_laying_out = false;
    if (client != size())
        QTimer::singleShot(0, this, [this, client] { resize(client); });
}

void modem_log_form::reject() { close(); }

void modem_log_form::closeEvent(QCloseEvent* e)
{
    store_placement(this, kPrefix);
    e->accept();
}

}  // namespace views
