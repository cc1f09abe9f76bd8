/*
 * Builds the options dialog for the three directory lists and hands the choices to a ReportRunner.
 * The constructor lays out one set of controls, then words, hides and fills them by report type.
 * From then on the controls are the only state: output_changed enables those that fit the chosen
 * output, and options() reads them afresh when the button is clicked.
 */
#include "twp/reports/ui/frm_recipient_list.h"

#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/reports/ui/pick_list.h"
#include "twp/reports/ui/report_run.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace reports {

frmRecipientList::frmRecipientList(platform::db::Database& db, int reportType, QWidget* owner)
    : ReportDialog(db, reportType, owner, QStringLiteral("frmRecipientList"))
{
    QVBoxLayout* top = addPickList();
    lstRecipients->setMinimumSize(200, 130);

    auto* levels = new QHBoxLayout;
    optSummary = named(new QRadioButton(QStringLiteral("Summary"), this), "optSummary");
    optDetail = named(new QRadioButton(QStringLiteral("Details"), this), "optDetail");
    levels->addWidget(optSummary);
    levels->addWidget(optDetail);
    top->addLayout(levels);
    top->addWidget(rule(this, QFrame::HLine, "Line2"));

    auto* frame = new QGridLayout;
    Line1 = addPrintChoice(frame, "Line1");
    chkRecipients = named(new QCheckBox(QStringLiteral("Recipients"), this), "chkRecipients");
    chkRecipients->setChecked(true);
    frame->addWidget(chkRecipients, 0, 2, 2, 1);
    addFileChoice(frame, 2);
    top->addLayout(frame);
    // Two option groups in one window: each its own group, or one choice would clear the other.
    auto* levelGroup = new QButtonGroup(this);
    levelGroup->addButton(optSummary);
    levelGroup->addButton(optDetail);
    auto* outputs = new QButtonGroup(this);
    outputs->addButton(optPrint);
    outputs->addButton(optSave);
    // The defaults are checked once the groups exist and before the signals are connected, so
    // setting them does not run output_changed.
    optSummary->setChecked(true);
    optPrint->setChecked(true);

    addButtons(top, QStringLiteral("Print"), false);

    // Switching between the two outputs toggles both buttons, so output_changed runs twice for one
    // click. That is harmless because it works from the state of optSave and not from the signal's
    // argument.
    connect(optPrint, &QRadioButton::toggled, this, &frmRecipientList::output_changed);
    connect(optSave, &QRadioButton::toggled, this, &frmRecipientList::output_changed);
    connect(btnPrint, &QPushButton::clicked, this, &frmRecipientList::btnPrint_Click);

    switch (m_type) {
    case 31:
        setWindowTitle(QStringLiteral("Recipient List"));
        // The box is hidden but stays checked, so options() still gives sub_list as true for type
        // 31.
        chkRecipients->hide();
        Line1->hide();
        lstRecipients->fill(m_db, PickList::Source::Recipients);
        break;
    case 32:
        setWindowTitle(QStringLiteral("Group List"));
        lblRecipient->setText(QStringLiteral("  Group(s)"));
        chkRecipients->setText(QStringLiteral("Members"));
        lstRecipients->fill(m_db, PickList::Source::Groups);
        break;
    case 33:
        setWindowTitle(QStringLiteral("Carrier List"));
        lblRecipient->setText(QStringLiteral("  Carrier(s)"));
        lstRecipients->fill(m_db, PickList::Source::Carriers);
        break;
    default: break;
    }
}

frmRecipientList::frmRecipientList(const core::WindowContext& context)
    : frmRecipientList(core::global_db(), context.params.report_type, context.owner)
{
}

void frmRecipientList::output_changed()
{
    const bool save = optSave->isChecked();
    chkPreview->setEnabled(!save);
    txtSaveTo->setEnabled(save);
    btnBrowse->setEnabled(save);
}

ReportOptions frmRecipientList::options() const
{
    ReportOptions o;
    o.report_type = m_type;
    lstRecipients->read_into(o);
    // One button of the exclusive group is checked from the start, so testing optSummary alone
    // settles the level.
    o.level = optSummary->isChecked() ? Level::Summary : Level::Details;
    o.sub_list = chkRecipients->isChecked();
    o.to_file = optSave->isChecked();
    o.path = txtSaveTo->text();
    return o;
}

void frmRecipientList::btnPrint_Click()
{
    // A missing file name ends the click before a runner is made, and the dialog stays open for
    // another try.
    if (fileNameMissing())
        return;
    ReportRunner runner(m_db, m_printer);
    runner.apply(this, m_owner, options(), chkPreview->isChecked());
}

}  // namespace reports
