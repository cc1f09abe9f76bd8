/*
 * Builds the options dialog for the message reports and routes its choices to a preview, the
 * printer, a file or the send dialog. The constructor creates the controls for every report type,
 * and lay_out then hides those the type has no use for and fills in the list and period.
 * output_changed keeps the enabled controls in step with the output chosen. On Apply, options()
 * takes a snapshot of the controls, and btnPrint_Click checks it against the picks and the path
 * before passing it on.
 */
#include "twp/reports/ui/frm_reports.h"

#include "platform/seams/clock.h"
#include "platform/seams/prompt.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/reports/ui/frm_send_report.h"
#include "twp/reports/ui/pick_list.h"
#include "twp/reports/ui/report_run.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace reports {

namespace {

// The report types run in tens: 1 to 3 sent, 11 to 13 scheduled, 21 to 23 statistics. A last digit
// of 1 means by recipient and 3 by carrier; 2, 12 and 22 match neither test and so have no pick
// list.
bool by_recipient(int type) { return type == 1 || type == 11 || type == 21; }
bool by_carrier(int type) { return type == 3 || type == 13 || type == 23; }

const QString kCantGenerate = QStringLiteral("Can't Generate Report");

}  // namespace

frmReports::frmReports(platform::db::Database& db, int reportType, QWidget* owner)
    : ReportDialog(db, reportType, owner, QStringLiteral("frmReports"))
{
    setWindowTitle(QStringLiteral("Sent Messages"));
    // Paired with the restoreOverrideCursor at the end of the constructor. Qt stacks override
    // cursors, so a return added in between would leave the wait cursor on the whole application.
    QApplication::setOverrideCursor(Qt::WaitCursor);

    QVBoxLayout* top = addPickList();
    lstRecipients->setMinimumHeight(120);

    auto* period = new QGridLayout;
    lblStartDate = named(new QLabel(QStringLiteral("Start Date/Time"), this), "lblStartDate");
    dtpStartDate = named(new QDateEdit(this), "dtpStartDate");
    dtpStartTime = named(new QTimeEdit(this), "dtpStartTime");
    lblEndDate = named(new QLabel(QStringLiteral("End Date/Time"), this), "lblEndDate");
    dtpEndDate = named(new QDateEdit(this), "dtpEndDate");
    dtpEndTime = named(new QTimeEdit(this), "dtpEndTime");
    const QLocale loc;
    for (QDateEdit* d : {dtpStartDate, dtpEndDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(loc.dateFormat(QLocale::ShortFormat));
    }
    // The long time format carries the time zone as 't', which has no place in a time field. A
    // format such as "HH:mm:ss t" becomes "HH:mm:ss", with trimmed() taking off the space left
    // behind.
    for (QTimeEdit* t : {dtpStartTime, dtpEndTime})
        t->setDisplayFormat(loc.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed());
    lblStartDate->setBuddy(dtpStartDate);
    lblEndDate->setBuddy(dtpEndDate);
    dtpStartDate->setAccessibleName(QStringLiteral("Start Date"));
    dtpStartTime->setAccessibleName(QStringLiteral("Start Time"));
    dtpEndDate->setAccessibleName(QStringLiteral("End Date"));
    dtpEndTime->setAccessibleName(QStringLiteral("End Time"));
    period->addWidget(lblStartDate, 0, 0);
    period->addWidget(dtpStartDate, 0, 1);
    period->addWidget(dtpStartTime, 0, 2);
    period->addWidget(lblEndDate, 1, 0);
    period->addWidget(dtpEndDate, 1, 1);
    period->addWidget(dtpEndTime, 1, 2);
    top->addLayout(period);

    // Radio buttons with the same parent exclude one another in Qt. Giving the levels Frame1 and
    // the filters Frame2 as parent therefore makes each an independent choice with no button
    // group; moving them onto the dialog itself would join the two.
    Frame1 = named(new QFrame(this), "Frame1");
    auto* levels = new QHBoxLayout(Frame1);
    levels->setContentsMargins(0, 4, 0, 4);
    optSummary = named(new QRadioButton(QStringLiteral("Summary"), Frame1), "optSummary");
    optDetail = named(new QRadioButton(QStringLiteral("Details"), Frame1), "optDetail");
    optTotals = named(new QRadioButton(QStringLiteral("Totals Only"), Frame1), "optTotals");
    for (QRadioButton* b : {optSummary, optDetail, optTotals})
        levels->addWidget(b);
    optSummary->setChecked(true);
    top->addWidget(rule(this, QFrame::HLine, "Line1"));
    top->addWidget(Frame1);

    Frame2 = named(new QFrame(this), "Frame2");
    auto* filters = new QHBoxLayout(Frame2);
    filters->setContentsMargins(0, 4, 0, 4);
    optAll = named(new QRadioButton(QStringLiteral("All Msgs"), Frame2), "optAll");
    optGood = named(new QRadioButton(QStringLiteral("Good Msgs"), Frame2), "optGood");
    optBad = named(new QRadioButton(QStringLiteral("Bad Msgs"), Frame2), "optBad");
    for (QRadioButton* b : {optAll, optGood, optBad})
        filters->addWidget(b);
    optAll->setChecked(true);
    top->addWidget(rule(this, QFrame::HLine, "Line2"));
    top->addWidget(Frame2);
    top->addWidget(rule(this, QFrame::HLine, "Line3"));

    auto* output = new QGridLayout;
    Line4 = addPrintChoice(output, "Line4");
    output->setAlignment(chkPreview, Qt::AlignLeft);
    chkZero = named(new QCheckBox(QStringLiteral("Zero Values"), this), "chkZero");
    chkPageBreaks = named(new QCheckBox(QStringLiteral("Page Breaks"), this), "chkPageBreaks");
    output->addWidget(chkZero, 0, 2);
    output->addWidget(chkPageBreaks, 1, 2);
    addFileChoice(output, 2);
    optSend = named(new QRadioButton(QStringLiteral("Email/Fax report to recipient"), this), "optSend");
    output->addWidget(optSend, 4, 0, 1, 3);
    top->addLayout(output);
    // The output buttons get a group of their own, which ties the three into one choice whatever
    // their place in the layout.
    auto* outputs = new QButtonGroup(this);
    for (QRadioButton* b : {optPrint, optSave, optSend})
        outputs->addButton(b);

    addButtons(top, QStringLiteral("Apply"), true);

    connect(optPrint, &QRadioButton::toggled, this, &frmReports::output_changed);
    connect(optSave, &QRadioButton::toggled, this, &frmReports::output_changed);
    connect(optSend, &QRadioButton::toggled, this, &frmReports::output_changed);
    connect(btnPrint, &QPushButton::clicked, this, &frmReports::btnPrint_Click);

    // Comes after all the controls are made, since lay_out uses them without null checks, and
    // before the cursor is restored, since filling the list is part of the wait.
    lay_out();
    QApplication::restoreOverrideCursor();
}

frmReports::frmReports(const core::WindowContext& context)
    : frmReports(core::global_db(), context.params.report_type, context.owner)
{
}

frmReports::~frmReports() = default;

void frmReports::lay_out()
{
    const int t = m_type;
    const bool scheduled = t >= 11 && t <= 13;
    const bool statistics = t >= 21 && t <= 23;
    if (scheduled)
        setWindowTitle(QStringLiteral("Scheduled Messages"));
    else if (statistics)
        setWindowTitle(QStringLiteral("Statistics"));
    // True for the types ending in 1 or 3. The same flag later decides whether the list is filled,
    // so a hidden list costs no database read.
    const bool list = by_recipient(t) || by_carrier(t);
    if (by_carrier(t))
        lblRecipient->setText(QStringLiteral(" Carrier(s)"));
    lblRecipient->setVisible(list);
    lstRecipients->setVisible(list);
    const bool period = !scheduled;
    for (QWidget* w :
         {static_cast<QWidget*>(lblStartDate), static_cast<QWidget*>(dtpStartDate), static_cast<QWidget*>(dtpStartTime),
          static_cast<QWidget*>(lblEndDate), static_cast<QWidget*>(dtpEndDate), static_cast<QWidget*>(dtpEndTime)})
        w->setVisible(period);
    // The detail level belongs to the sent reports, the filter to the sent and statistics reports.
    Frame1->setVisible(!scheduled && !statistics);
    // The separator lines other than Line4 have no member and are found by the names given in the
    // constructor. The pointer is used at once, so a name changed there must be changed here too.
    findChild<QFrame*>(QStringLiteral("Line1"))->setVisible(!scheduled && !statistics);
    Frame2->setVisible(!scheduled);
    findChild<QFrame*>(QStringLiteral("Line2"))->setVisible(!scheduled);
    findChild<QFrame*>(QStringLiteral("Line3"))->setVisible(!scheduled);
    chkZero->setVisible(t == 1 || t == 3);
    // Left out for the statistics reports and for type 12, the scheduled report by date/time.
    chkPageBreaks->setVisible(t == 1 || t == 2 || t == 3 || t == 11 || t == 13);
    Line4->setVisible(t >= 1 && t <= 3);
    optSend->setVisible(t >= 1 && t <= 3);

    if (list)
        lstRecipients->fill(m_db, by_carrier(t) ? PickList::Source::Carriers : PickList::Source::MarkedRecipients);
    if (period) {
        // The period runs from today's midnight to the moment the dialog opened.
        const QDateTime now = platform::clock().now();
        dtpStartDate->setDate(now.date());
        dtpStartTime->setTime(QTime(0, 0));
        dtpEndDate->setDate(now.date());
        // Rebuilt from hour, minute and second to drop the milliseconds: a dialog opened at
        // 14:05:09.730 gets an end time of 14:05:09.
        dtpEndTime->setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    }
}

// Runs for each button that toggles, so one change of output calls it twice. It sets each control
// from the current state of the buttons, which makes the repeat harmless.
void frmReports::output_changed()
{
    const bool print = optPrint->isChecked();
    const bool save = optSave->isChecked();
    // Totals Only is not offered for a report sent as a message; going back to print or file makes
    // it available again.
    optTotals->setEnabled(!optSend->isChecked());
    chkPreview->setEnabled(print);
    chkZero->setEnabled(print);
    chkPageBreaks->setEnabled(print);
    txtSaveTo->setEnabled(save);
    btnBrowse->setEnabled(save);
}

ReportOptions frmReports::options() const
{
    ReportOptions o;
    o.report_type = m_type;
    // isVisibleTo asks whether the list would show if the dialog did, so the picks are read even
    // while the dialog itself is not on screen. For the types with no list, the pick fields of the
    // options keep their defaults.
    if (lstRecipients->isVisibleTo(this))
        lstRecipients->read_into(o);
    o.start = QDateTime(dtpStartDate->date(), dtpStartTime->time());
    o.end = QDateTime(dtpEndDate->date(), dtpEndTime->time());
    // Summary and All are the fallbacks, so the hidden level and filter frames, whose first
    // buttons are checked at the start, give those values for the reports that do not show them.
    o.level = optDetail->isChecked() ? Level::Details : optTotals->isChecked() ? Level::TotalsOnly : Level::Summary;
    o.filter = optGood->isChecked() ? Filter::Good : optBad->isChecked() ? Filter::Bad : Filter::All;
    o.zero_values = chkZero->isChecked();
    // Type 12 gets no page breaks whatever the hidden box holds.
    o.page_breaks = chkPageBreaks->isChecked() && m_type != 12;
    o.to_file = optSave->isChecked();
    o.path = txtSaveTo->text();
    return o;
}

void frmReports::btnPrint_Click()
{
    // Taken once, before the checks, so the send dialog and the runner work from the same choices.
    // Types 2, 12 and 22 pass both pick checks below.
    const ReportOptions o = options();
    if (by_recipient(m_type) && !lstRecipients->any_selected()) {
        platform::msgbox(QStringLiteral("No recipients were selected"), platform::Buttons::Ok, kCantGenerate);
        return;
    }
    if (by_carrier(m_type) && !lstRecipients->any_selected()) {
        platform::msgbox(QStringLiteral("No carriers were selected"), platform::Buttons::Ok, kCantGenerate);
        return;
    }
    if (fileNameMissing())
        return;
    if (optSend->isChecked()) {
        // Gets its own copy of the options and runs modally until closed. The return keeps a sent
        // report from going to the runner as well, and this dialog stays open behind it.
        frmSendReport send(m_db, o, this, m_owner);
        send.exec();
        return;
    }
    ReportRunner runner(m_db, m_printer);
    runner.apply(this, m_owner, o, chkPreview->isChecked());
}

}  // namespace reports
