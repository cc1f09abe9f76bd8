/*
 * Lets the user pick recipients and queues a report for them as message text. The first show fills
 * the list from send_targets and keeps the targets in m_targets, in row order, so that Send can
 * turn selected rows back into targets. Send then makes the text, queues it under one transaction
 * number, has the main window schedule it and update its counters, and closes the dialog. Those
 * two steps are found by name and skipped when there is no owner or it has no such method.
 */
#include "twp/reports/ui/frm_send_report.h"

#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/window_procs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

namespace reports {

// The Qt parent falls back to the options dialog when there is no owner, while m_owner keeps the
// null, which btnSend_Click tests before calling into it.
frmSendReport::frmSendReport(platform::db::Database& db, const ReportOptions& opt, QWidget* over, QWidget* owner)
    : QDialog(owner ? owner : over,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_db(db), m_opt(opt), m_over(over), m_owner(owner)
{
    setObjectName(QStringLiteral("frmSendReport"));
    setWindowTitle(QStringLiteral("Send Report"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    lblSendTo = new QLabel(QStringLiteral("Send To:"), this);
    lblSendTo->setObjectName(QStringLiteral("lblSendTo"));
    layout->addWidget(lblSendTo);
    lstRecipients = new QTreeWidget(this);
    lstRecipients->setObjectName(QStringLiteral("lstRecipients"));
    lstRecipients->setHeaderLabels(
        {QStringLiteral("short name"), QStringLiteral("full name"), QStringLiteral("priority")});
    lstRecipients->setRootIsDecorated(false);
    lstRecipients->setSelectionMode(QAbstractItemView::MultiSelection);
    lstRecipients->setMinimumSize(260, 200);
    lblSendTo->setBuddy(lstRecipients);
    layout->addWidget(lstRecipients);
    auto* buttons = new QHBoxLayout;
    btnSend = new QPushButton(QStringLiteral("Send"), this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSend->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // An auto-default button becomes the default when it takes the focus; with this off, Close
    // never takes that role from Send.
    btnClose->setAutoDefault(false);
    buttons->addWidget(btnSend);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSend, &QPushButton::clicked, this, &frmSendReport::btnSend_Click);
}

void frmSendReport::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_filled)
        return;
    // Set before fill(), which hands the Pacer a callback that runs events: a show event arriving
    // in the middle must not start a second fill. Later shows also keep the list and its
    // selection.
    m_filled = true;
    core::center_on_form(this, m_over ? m_over : parentWidget());
    fill();
}

void frmSendReport::fill()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lstRecipients->clear();
    Pacer pace([] { platform::do_events(); });
    m_targets = platform::trapped(QStringLiteral("Procedure: frmSendReport activate"),
                                  [&] { return send_targets(m_db, pace); });
    // Row i of the list stands for m_targets[i], and btnSend_Click relies on it. Sorting the list
    // or skipping a target here would send to the wrong recipients.
    for (const SendTarget& t : m_targets) {
        const QStringList cells = target_row_text(t).split(QLatin1Char('\t'));
        new QTreeWidgetItem(lstRecipients, cells);
    }
    // NoUpdate makes the first row current for the keyboard without selecting it, so nobody is a
    // recipient until picked.
    if (lstRecipients->topLevelItemCount() > 0)
        lstRecipients->setCurrentItem(lstRecipients->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    QApplication::restoreOverrideCursor();
}

void frmSendReport::btnSend_Click()
{
    std::vector<SendTarget> to;
    for (int i = 0; i < lstRecipients->topLevelItemCount(); ++i)
        if (lstRecipients->topLevelItem(i)->isSelected() && i < int(m_targets.size()))
            to.push_back(m_targets[size_t(i)]);
    if (to.empty()) {
        platform::msgbox(QStringLiteral("You must select a recipient to send the message to."), platform::Buttons::Ok,
                         QStringLiteral("No Recipient"));
        return;
    }
    // Held in an optional so that it can be ended by hand before the closing message, while an
    // early exit from the function would still end it.
    std::optional<core::DisabledWindow> work(std::in_place, this);
    Pacer pace([] { platform::do_events(); });
    const QString procedure = QStringLiteral("Procedure: frmSendReport send");
    const QString text = platform::trapped(procedure,
                                           [&] { return cut_report_text(send_report_text(m_db, m_opt, pace)); });
    const int retry = core::get_setting_long(QStringLiteral("connector"), QStringLiteral("retry_interval"));
    // Read once, so the whole batch is queued with a single time however many recipients there
    // are.
    const QDateTime now = platform::clock().now();
    m_transaction = platform::trapped(procedure, [&] { return queue_report(m_db, text, to, now, retry); });
    // The main window's scheduler, then its counters, at once. Called by name: the report windows
    // sit below the main window and do not know its class.
    for (const char* step : {"schedule_messages", "update_counters"})
        if (m_owner && m_owner->metaObject()->indexOfMethod(QByteArray(step) + "()") >= 0)
            QMetaObject::invokeMethod(m_owner, step, Qt::DirectConnection);
    // The window's disabled state ends before events run and the message box opens; accept()
    // follows only when the box has been answered.
    work.reset();
    platform::do_events();
    platform::msgbox(QStringLiteral("The report has been queued to be sent"), platform::Buttons::Ok,
                     QStringLiteral("Report Queued"));
    accept();
}

}  // namespace reports
