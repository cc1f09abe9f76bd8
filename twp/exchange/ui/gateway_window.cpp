/*
 * Lays out the choices common to both gateway windows and offers a folder question that accepts
 * only a folder holding relayhub.mdb. The constructor connects the default and Close buttons but
 * leaves the browse button to the subclass, which calls browse() with its own starting folder and
 * decides what a cancel does to the box. The run itself lives in the subclass's btnApply_Click,
 * which reads the public widgets directly.
 */
#include "twp/exchange/ui/gateway_window.h"

#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/recipient_list.h"
#include "twp/core/twnet_state.h"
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

namespace exchange {

namespace {

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

}  // namespace

GatewayWindow::GatewayWindow(platform::db::Database& db, QWidget* parent, const QString& caption, const QString& verb)
    : ExchangeDialog(parent, caption), m_db(db)
{
    lblWhat = boldLabel(QStringLiteral("What to ") + verb, this);
    chkCarriers = new QCheckBox(QStringLiteral("Carriers"), this);
    chkRecipients = new QCheckBox(QStringLiteral("Recipients"), this);
    chkGroups = new QCheckBox(QStringLiteral("Groups"), this);
    for (QCheckBox* c : {chkCarriers, chkRecipients, chkGroups})
        c->setChecked(true);
    lblOverwrite = boldLabel(QStringLiteral("Overwrite Options"), this);
    optReplace = new QRadioButton(QStringLiteral("Overwrite matching records"), this);
    optSkip = new QRadioButton(QStringLiteral("Skip matching records"), this);
    // The group ties the two options together, so optReplace alone tells a subclass the choice:
    // unchecked means skip.
    auto* group = new QButtonGroup(this);
    group->addButton(optReplace);
    group->addButton(optSkip);
    // Overwriting is preselected, so a run started without changing anything replaces matching
    // records.
    optReplace->setChecked(true);
    lblFolder = boldLabel(QStringLiteral("Relayhub &Database Folder"), this);
    fPath = new QLineEdit(gateway_default_folder(), this);
    fPath->setMinimumWidth(300);
    lblFolder->setBuddy(fPath);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    QFont bold = btnBrowse->font();
    bold.setBold(true);
    btnBrowse->setFont(bold);
    btnBrowse->setAccessibleName(QStringLiteral("Browse"));
    btnBrowse->setMaximumWidth(40);

    for (QWidget* w : std::initializer_list<QWidget*>{lblWhat, chkCarriers, chkRecipients, chkGroups, lblOverwrite,
                                                      optReplace, optSkip, lblFolder})
        body()->addWidget(w);
    auto* row = new QHBoxLayout;
    row->addWidget(fPath);
    row->addWidget(btnBrowse);
    body()->addLayout(row);
    btnApply = add_button(verb, QDialogButtonBox::AcceptRole);
    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnApply->setDefault(true);
    // The virtual call happens at click time, when the subclass is fully constructed, so it
    // reaches the subclass's override.
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApply_Click(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// The box changes only on success; after a false return it still holds its earlier text.
bool GatewayWindow::browse(const QString& from)
{
    QString start = from;
    for (;;) {
        const QString chosen = askFolder(start, QStringLiteral("Select Relayhub's Database folder:"));
        if (chosen.isEmpty())
            return false;
        // The separator has to be there before the file name is appended, and the box gets the
        // folder in that form.
        const QString folder = with_slash(chosen);
        if (QFileInfo(folder + QStringLiteral("relayhub.mdb")).isFile()) {
            fPath->setText(folder);
            fPath->setFocus();
            return true;
        }
        platform::msgbox(QStringLiteral("The Relayhub database file was not found at this location"),
                         platform::Buttons::Ok, QStringLiteral("Database Not Found"));
        // A rejected folder becomes the next starting point, so the user can move on to a
        // neighbouring one.
        start = folder;
    }
}

}  // namespace exchange
