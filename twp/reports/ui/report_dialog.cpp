/*
 * Provides the common controls from which report option dialogs are put together. The constructor
 * makes no controls: their pointers stay null until the matching add method has run, and the
 * widgets are created as children of the dialog, which owns them. addPickList installs and returns
 * the main column, and addButtons appends to the column it is given. btnBrowse_Click fills the
 * path field that fileNameMissing tests.
 */
#include "twp/reports/ui/report_dialog.h"

#include "platform/seams/prompt.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/reports/ui/pick_list.h"
#include "twp/reports/ui/report_run.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace reports {

QFrame* rule(QWidget* parent, QFrame::Shape shape, const char* name)
{
    auto* f = named(new QFrame(parent), name);
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

ReportDialog::ReportDialog(platform::db::Database& db, int reportType, QWidget* owner, const QString& name)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_db(db), m_type(reportType), m_printer(QPrinter::HighResolution), m_owner(owner)
{
    setObjectName(name);
    setModal(true);
}

QVBoxLayout* ReportDialog::addPickList()
{
    auto* top = new QVBoxLayout(this);
    // The dialog takes the size its layout asks for and follows it when the contents change; the
    // user can't resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);
    lblRecipient = named(new QLabel(QStringLiteral("Recipient(s)"), this), "lblRecipient");
    QFont bold = lblRecipient->font();
    bold.setBold(true);
    lblRecipient->setFont(bold);
    lblRecipient->setAlignment(Qt::AlignHCenter);
    top->addWidget(lblRecipient);
    lstRecipients = named(new PickList(this), "lstRecipients");
    lblRecipient->setBuddy(lstRecipients);
    top->addWidget(lstRecipients);
    return top;
}

QFrame* ReportDialog::addPrintChoice(QGridLayout* grid, const char* ruleName)
{
    optPrint = named(new QRadioButton(QStringLiteral("Print report"), this), "optPrint");
    chkPreview = named(new QCheckBox(QStringLiteral("Preview"), this), "chkPreview");
    chkPreview->setContentsMargins(20, 0, 0, 0);
    QFrame* line = rule(this, QFrame::VLine, ruleName);
    optPrint->setChecked(true);
    chkPreview->setChecked(true);
    grid->addWidget(optPrint, 0, 0);
    grid->addWidget(chkPreview, 1, 0);
    grid->addWidget(line, 0, 1, 2, 1);
    return line;
}

void ReportDialog::addFileChoice(QGridLayout* grid, int row)
{
    // Shares its parent with optPrint, and Qt makes such radio buttons exclusive: checking one
    // clears the other. Another radio button under the same parent joins them unless it has a
    // group of its own.
    optSave = named(new QRadioButton(QStringLiteral("Write report to file"), this), "optSave");
    txtSaveTo = named(new QLineEdit(this), "txtSaveTo");
    txtSaveTo->setAccessibleName(QStringLiteral("Report file"));
    btnBrowse = named(new QPushButton(QStringLiteral("..."), this), "btnBrowse");
    btnBrowse->setAccessibleName(QStringLiteral("Browse"));
    btnBrowse->setToolTip(QStringLiteral("Browse"));
    // With the focus here, Enter still goes to the default button instead of opening the file
    // chooser.
    btnBrowse->setAutoDefault(false);
    btnBrowse->setFixedWidth(btnBrowse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    txtSaveTo->setEnabled(false);
    btnBrowse->setEnabled(false);
    // With row 2, the choice takes grid row 2 and the path row 3, both across columns 0 to 2.
    grid->addWidget(optSave, row, 0, 1, 3);
    auto* path = new QHBoxLayout;
    path->setContentsMargins(20, 0, 0, 0);
    path->addWidget(txtSaveTo, 1);
    path->addWidget(btnBrowse);
    grid->addLayout(path, row + 1, 0, 1, 3);
    connect(btnBrowse, &QPushButton::clicked, this, &ReportDialog::btnBrowse_Click);
}

void ReportDialog::addButtons(QVBoxLayout* top, const QString& applyText, bool centred)
{
    auto* buttons = new QHBoxLayout;
    btnPrint = named(new QPushButton(applyText, this), "btnPrint");
    btnClose = named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
    btnClose->setAutoDefault(false);
    btnPrint->setDefault(true);
    // Stretch on both sides holds the pair in the middle.
    if (centred)
        buttons->addStretch();
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    if (centred)
        buttons->addStretch();
    top->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void ReportDialog::btnBrowse_Click()
{
    QString chosen;
    {
        core::DisabledWindow disabled(this);
        // The folder and the file name are joined without a separator, so global_db_folder has to
        // end in one.
        chosen = save_file_chooser()(this, core::state().global_db_folder + QStringLiteral("report.txt"));
    }
    // An empty answer means nothing was chosen; the path entered before is kept.
    if (!chosen.isEmpty())
        txtSaveTo->setText(chosen);
}

// True tells the caller to go no further. With printing chosen the path is not looked at; for a
// file, a name of blanks alone counts as missing.
bool ReportDialog::fileNameMissing()
{
    if (!optSave->isChecked() || !txtSaveTo->text().trimmed().isEmpty())
        return false;
    platform::msgbox(QStringLiteral("No file name was specified"), platform::Buttons::Ok,
                     QStringLiteral("Can't Generate Report"));
    return true;
}

}  // namespace reports
