#include "twp/exchange/ui/frm_export_to_net.h"

#include "platform/db/jet_converter.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/recipient_list.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/exchange/gateway_export.h"
#include "twp/exchange/gateway_import.h"
#include "twp/exchange/older_import.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace twexchange {

namespace {

QString askWithDialog(QWidget* parent, const QString& start, const QString& title)
{
    return QFileDialog::getExistingDirectory(parent, title, start);
}

frmExportToNet::FolderAsker& asker()
{
    static frmExportToNet::FolderAsker a = askWithDialog;
    return a;
}

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

}  // namespace

void frmExportToNet::set_folder_asker(FolderAsker a) { asker() = a ? std::move(a) : FolderAsker(askWithDialog); }

frmExportToNet::frmExportToNet(twdb::Database& db, QWidget* parent)
    : DialogFrame(parent, QStringLiteral("Export To Relayhub")), m_db(db)
{
    setObjectName(QStringLiteral("frmExportToNet"));
    lblWhat = boldLabel(QStringLiteral("What to Export"), this);
    chkCarriers = new QCheckBox(QStringLiteral("Carriers"), this);
    chkRecipients = new QCheckBox(QStringLiteral("Recipients"), this);
    chkGroups = new QCheckBox(QStringLiteral("Groups"), this);
    for (QCheckBox* c : {chkCarriers, chkRecipients, chkGroups})
        c->setChecked(true);
    lblOverwrite = boldLabel(QStringLiteral("Overwrite Options"), this);
    optReplace = new QRadioButton(QStringLiteral("Overwrite matching records"), this);
    optSkip = new QRadioButton(QStringLiteral("Skip matching records"), this);
    auto* group = new QButtonGroup(this);
    group->addButton(optReplace);
    group->addButton(optSkip);
    optReplace->setChecked(true);
    Label2 = boldLabel(QStringLiteral("Relayhub &Database Folder"), this);
    fPath = new QLineEdit(gateway_default_folder(), this);
    fPath->setMinimumWidth(300);
    Label2->setBuddy(fPath);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    QFont bold = btnBrowse->font();
    bold.setBold(true);
    btnBrowse->setFont(bold);
    btnBrowse->setAccessibleName(QStringLiteral("Browse"));
    btnBrowse->setMaximumWidth(40);

    for (QWidget* w : std::initializer_list<QWidget*>{lblWhat, chkCarriers, chkRecipients, chkGroups, lblOverwrite, optReplace,
                                                     optSkip, Label2})
        body()->addWidget(w);
    auto* row = new QHBoxLayout;
    row->addWidget(fPath);
    row->addWidget(btnBrowse);
    body()->addLayout(row);
    btnApply = add_button(QStringLiteral("Export"), QDialogButtonBox::AcceptRole);
    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnApply->setDefault(true);
    connect(btnBrowse, &QPushButton::clicked, this, &frmExportToNet::btnBrowse_Click);
    connect(btnApply, &QPushButton::clicked, this, &frmExportToNet::btnApply_Click);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

frmExportToNet::frmExportToNet(const twui::WindowContext& context) : frmExportToNet(TWNet::global_db(), context.owner) {}

void frmExportToNet::btnBrowse_Click()
{
    QString start = QFileInfo(fPath->text()).isDir() ? fPath->text() : QDir::currentPath();
    for (;;) {
        const QString chosen = asker()(this, start, QStringLiteral("Select Relayhub's Database folder:"));
        if (chosen.isEmpty()) {
            fPath->setFocus();  // the box keeps its text
            return;
        }
        const QString folder = with_slash(chosen);
        if (QFileInfo(folder + QStringLiteral("relayhub.mdb")).isFile()) {
            fPath->setText(folder);
            fPath->setFocus();
            return;
        }
        tw::msgbox(QStringLiteral("The Relayhub database file was not found at this location"), tw::Buttons::Ok,
                   QStringLiteral("Database Not Found"));
        start = folder;
    }
}

void frmExportToNet::btnApply_Click()
{
    fPath->setText(with_slash(fPath->text()));
    GatewayExportChoice choice;
    choice.carriers = chkCarriers->isChecked();
    choice.recipients = chkRecipients->isChecked();
    choice.groups = chkGroups->isChecked();
    choice.overwrite = optReplace->isChecked();
    btnApply->setEnabled(false);
    btnClose->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tw::do_events();
    const GatewayExportOutcome out = export_gateway(m_db, fPath->text(), choice);
    QApplication::restoreOverrideCursor();
    btnApply->setEnabled(true);
    btnClose->setEnabled(true);
    tw::msgbox(out.message, tw::Buttons::Ok, out.title);
    if (out.title == u"Database Not Found")
        fPath->setFocus();
}

void frmExportToNet::done(int result)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tw::do_events();
    if (TWNet::global_db_open())
        TWNet::show_users();
    QApplication::restoreOverrideCursor();
    DialogFrame::done(result);
}

}  // namespace twexchange
