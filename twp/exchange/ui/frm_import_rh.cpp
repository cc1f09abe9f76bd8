#include "twp/exchange/ui/frm_import_rh.h"

#include "platform/db/jet_converter.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/recipient_list.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/exchange/gateway_import.h"
#include "twp/exchange/older_import.h"

#include <QApplication>
#include <QButtonGroup>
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

frmImportRH::FolderAsker& asker()
{
    static frmImportRH::FolderAsker a = askWithDialog;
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

void frmImportRH::set_folder_asker(FolderAsker a) { asker() = a ? std::move(a) : FolderAsker(askWithDialog); }

frmImportRH::frmImportRH(twdb::Database& db, QWidget* parent)
    : DialogFrame(parent, QStringLiteral("Import From Relayhub")), m_db(db)
{
    setObjectName(QStringLiteral("frmImportRH"));
    lblWhat = boldLabel(QStringLiteral("What to Import"), this);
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
    Label3 = boldLabel(QStringLiteral("Relayhub &Database Folder"), this);
    fPath = new QLineEdit(gateway_default_folder(), this);
    fPath->setMinimumWidth(300);
    Label3->setBuddy(fPath);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    QFont bold = btnBrowse->font();
    bold.setBold(true);
    btnBrowse->setFont(bold);
    btnBrowse->setAccessibleName(QStringLiteral("Browse"));
    btnBrowse->setMaximumWidth(40);

    for (QWidget* w : std::initializer_list<QWidget*>{lblWhat, chkCarriers, chkRecipients, chkGroups, lblOverwrite, optReplace,
                                                     optSkip, Label3})
        body()->addWidget(w);
    auto* row = new QHBoxLayout;
    row->addWidget(fPath);
    row->addWidget(btnBrowse);
    body()->addLayout(row);
    btnApply = add_button(QStringLiteral("Import"), QDialogButtonBox::AcceptRole);
    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnApply->setDefault(true);
    connect(btnBrowse, &QPushButton::clicked, this, &frmImportRH::btnBrowse_Click);
    connect(btnApply, &QPushButton::clicked, this, &frmImportRH::btnApply_Click);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

frmImportRH::frmImportRH(const twui::WindowContext& context) : frmImportRH(TWNet::global_db(), context.owner) {}

void frmImportRH::btnBrowse_Click()
{
    QString start = gateway_default_folder();
    for (;;) {
        const QString chosen = asker()(this, start, QStringLiteral("Select Relayhub's Database folder:"));
        if (chosen.isEmpty()) {
            fPath->clear();
            fPath->setFocus();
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

void frmImportRH::btnApply_Click()
{
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tw::do_events();
    GatewayImportChoice choice;
    choice.carriers = chkCarriers->isChecked();
    choice.recipients = chkRecipients->isChecked();
    choice.groups = chkGroups->isChecked();
    choice.overwrite = optReplace->isChecked();
    const GatewayImportOutcome out = import_gateway(m_db, fPath->text(), choice, twdb::JetTools{});
    QApplication::restoreOverrideCursor();
    tw::msgbox(out.message, tw::Buttons::Ok, out.title);
    setEnabled(true);
    if (out.closeWindow)
        accept();
}

void frmImportRH::done(int result)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tw::do_events();
    if (TWNet::global_db_open())
        TWNet::show_users();
    QApplication::restoreOverrideCursor();
    DialogFrame::done(result);
}

}  // namespace twexchange
