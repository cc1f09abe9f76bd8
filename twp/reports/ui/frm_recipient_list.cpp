#include "twp/reports/ui/frm_recipient_list.h"

#include "platform/seams/prompt.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/disabled_window.h"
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

namespace {

template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

frmRecipientList::frmRecipientList(twdb::Database& db, int reportType, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_db(db), m_type(reportType), m_printer(QPrinter::HighResolution), m_owner(owner)
{
    setObjectName(QStringLiteral("frmRecipientList"));
    setModal(true);
    auto* top = new QVBoxLayout(this);
    top->setSizeConstraint(QLayout::SetFixedSize);
    lblRecipient = named(new QLabel(QStringLiteral("Recipient(s)"), this), "lblRecipient");
    QFont bold = lblRecipient->font();
    bold.setBold(true);
    lblRecipient->setFont(bold);
    lblRecipient->setAlignment(Qt::AlignHCenter);
    top->addWidget(lblRecipient);
    lstRecipients = named(new PickList(this), "lstRecipients");
    lstRecipients->setMinimumSize(200, 130);
    lblRecipient->setBuddy(lstRecipients);
    top->addWidget(lstRecipients);

    auto* levels = new QHBoxLayout;
    optSummary = named(new QRadioButton(QStringLiteral("Summary"), this), "optSummary");
    optDetail = named(new QRadioButton(QStringLiteral("Details"), this), "optDetail");
    levels->addWidget(optSummary);
    levels->addWidget(optDetail);
    top->addLayout(levels);
    auto* line2 = named(new QFrame(this), "Line2");
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Sunken);
    top->addWidget(line2);

    auto* frame = new QGridLayout;
    optPrint = named(new QRadioButton(QStringLiteral("Print report"), this), "optPrint");
    chkPreview = named(new QCheckBox(QStringLiteral("Preview"), this), "chkPreview");
    chkPreview->setContentsMargins(20, 0, 0, 0);
    Line1 = named(new QFrame(this), "Line1");
    Line1->setFrameShape(QFrame::VLine);
    Line1->setFrameShadow(QFrame::Sunken);
    chkRecipients = named(new QCheckBox(QStringLiteral("Recipients"), this), "chkRecipients");
    optSave = named(new QRadioButton(QStringLiteral("Write report to file"), this), "optSave");
    txtSaveTo = named(new QLineEdit(this), "txtSaveTo");
    txtSaveTo->setAccessibleName(QStringLiteral("Report file"));
    btnBrowse = named(new QPushButton(QStringLiteral("..."), this), "btnBrowse");
    btnBrowse->setAccessibleName(QStringLiteral("Browse"));
    btnBrowse->setToolTip(QStringLiteral("Browse"));
    btnBrowse->setAutoDefault(false);
    btnBrowse->setFixedWidth(btnBrowse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    optPrint->setChecked(true);
    chkPreview->setChecked(true);
    chkRecipients->setChecked(true);
    txtSaveTo->setEnabled(false);
    btnBrowse->setEnabled(false);
    frame->addWidget(optPrint, 0, 0);
    frame->addWidget(chkPreview, 1, 0);
    frame->addWidget(Line1, 0, 1, 2, 1);
    frame->addWidget(chkRecipients, 0, 2, 2, 1);
    frame->addWidget(optSave, 2, 0, 1, 3);
    auto* path = new QHBoxLayout;
    path->setContentsMargins(20, 0, 0, 0);
    path->addWidget(txtSaveTo, 1);
    path->addWidget(btnBrowse);
    frame->addLayout(path, 3, 0, 1, 3);
    top->addLayout(frame);
    // Two option groups in one window: each its own group, or one choice would clear the other.
    auto* levelGroup = new QButtonGroup(this);
    levelGroup->addButton(optSummary);
    levelGroup->addButton(optDetail);
    auto* outputs = new QButtonGroup(this);
    outputs->addButton(optPrint);
    outputs->addButton(optSave);
    optSummary->setChecked(true);
    optPrint->setChecked(true);

    auto* buttons = new QHBoxLayout;
    btnPrint = named(new QPushButton(QStringLiteral("Print"), this), "btnPrint");
    btnClose = named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
    btnClose->setAutoDefault(false);
    btnPrint->setDefault(true);
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    top->addLayout(buttons);

    connect(optPrint, &QRadioButton::toggled, this, &frmRecipientList::output_changed);
    connect(optSave, &QRadioButton::toggled, this, &frmRecipientList::output_changed);
    connect(btnBrowse, &QPushButton::clicked, this, &frmRecipientList::btnBrowse_Click);
    connect(btnPrint, &QPushButton::clicked, this, &frmRecipientList::btnPrint_Click);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    switch (m_type) {
    case 31:
        setWindowTitle(QStringLiteral("Recipient List"));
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
    default:
        break;
    }
}

frmRecipientList::frmRecipientList(const twui::WindowContext& context)
    : frmRecipientList(TWNet::global_db(), context.params.report_type, context.owner)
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
    o.level = optSummary->isChecked() ? Level::Summary : Level::Details;
    o.sub_list = chkRecipients->isChecked();
    o.to_file = optSave->isChecked();
    o.path = txtSaveTo->text();
    return o;
}

void frmRecipientList::btnBrowse_Click()
{
    QString chosen;
    {
        tw::DisabledWindow disabled(this);
        chosen = save_file_chooser()(this, TWNet::state().global_db_folder + QStringLiteral("report.txt"));
    }
    if (!chosen.isEmpty())
        txtSaveTo->setText(chosen);
}

void frmRecipientList::btnPrint_Click()
{
    if (optSave->isChecked() && txtSaveTo->text().trimmed().isEmpty()) {
        tw::msgbox(QStringLiteral("No file name was specified"), tw::Buttons::Ok, QStringLiteral("Can't Generate Report"));
        return;
    }
    ReportRunner runner(m_db, m_printer);
    runner.apply(this, m_owner, options(), chkPreview->isChecked());
}

}  // namespace reports
