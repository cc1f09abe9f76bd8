/*
 * Collects a program folder, a carrier name and an overwrite choice, and passes them to
 * import_older_product. The folder box starts filled when the usual folder holds twdb.mdb;
 * otherwise the user types a path or browses for one. Browsing repeats until a folder with a
 * database file is chosen or the user cancels, but a typed path reaches the import as it stands.
 * The window stays open after a run, so another can follow.
 */
#include "twp/exchange/ui/frm_import_tdw32.h"

#include "platform/db/jet_converter.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/recipient_list.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/window_factories.h"
#include "twp/exchange/older_import.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace exchange {

namespace {

// The names are appended without a separator, so the folder must already end in one: "C:/old/"
// tests "C:/old/twdb.mdb", whereas "C:/old" would test "C:/oldtwdb.mdb". Either of the two files
// is enough.
bool holdsDatabase(const QString& folder)
{
    return QFileInfo(folder + QStringLiteral("twdb.mdb")).isFile()
        || QFileInfo(folder + QStringLiteral("tdw.mdb")).isFile();
}

}  // namespace

frmImportTdw32::frmImportTdw32(platform::db::Database& db, QWidget* parent)
    : ExchangeDialog(parent, QStringLiteral("Import From Tidewell32")), m_db(db)
{
    setObjectName(QStringLiteral("frmImportTdw32"));
    Label3 = new QLabel(QStringLiteral("&Path to Tidewell32 Program:"), this);
    fPath = new QLineEdit(this);
    fPath->setMinimumWidth(300);
    // The buddy makes the label's & shortcut, Alt+P, move the focus to the path box.
    Label3->setBuddy(fPath);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    QFont bold = btnBrowse->font();
    bold.setBold(true);
    btnBrowse->setFont(bold);
    btnBrowse->setAccessibleName(QStringLiteral("Browse"));
    btnBrowse->setMaximumWidth(40);
    Label1 = new QLabel(
        QStringLiteral("Tidewell32 only supported a single paging carrier, therefore it was not neccessary "
                       "for its carrier to have a name.  Since Tidewell Pro supports multiple carriers, "
                       "you must provide a name for Tidewell32's carrier, when importing."),
        this);
    Label1->setWordWrap(true);
    Label2 = new QLabel(QStringLiteral("&Carrier Name"), this);
    fCarrier = new QLineEdit(this);
    Label2->setBuddy(fCarrier);
    fOverwrite = new QCheckBox(QStringLiteral("Overwrite existing recipients with same name"), this);

    body()->addWidget(Label3);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(fPath);
    pathRow->addWidget(btnBrowse);
    body()->addLayout(pathRow);
    body()->addWidget(Label1);
    auto* carrierRow = new QHBoxLayout;
    carrierRow->addWidget(Label2);
    carrierRow->addWidget(fCarrier);
    body()->addLayout(carrierRow);
    body()->addWidget(fOverwrite);
    btnApply = add_button(QStringLiteral("Import"), QDialogButtonBox::AcceptRole);
    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnApply->setDefault(true);
    connect(btnBrowse, &QPushButton::clicked, this, &frmImportTdw32::btnBrowse_Click);
    connect(btnApply, &QPushButton::clicked, this, &frmImportTdw32::btnApply_Click);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The tab order is set explicitly so that it follows the rows from top to bottom.
    setTabOrder(fPath, btnBrowse);
    setTabOrder(btnBrowse, fCarrier);
    setTabOrder(fCarrier, fOverwrite);

    // Only a folder where twdb.mdb is found is offered; otherwise the box stays empty for the user
    // to fill.
    const QString folder = older_product_folder();
    if (QFileInfo(folder + QStringLiteral("twdb.mdb")).isFile())
        fPath->setText(folder);
}

frmImportTdw32::frmImportTdw32(const core::WindowContext& context) : frmImportTdw32(core::global_db(), context.owner) {}

void frmImportTdw32::btnBrowse_Click()
{
    // The usual folder is the starting point only if it exists on this machine; the current
    // directory stands in for it.
    QString start = QFileInfo(older_product_folder()).isDir() ? older_product_folder() : QDir::currentPath();
    for (;;) {
        const QString chosen = askFolder(start, QStringLiteral("Select Tidewell32's program folder:"));
        // A cancel empties the box, dropping even a path that was there before, and puts the focus
        // there for typing.
        if (chosen.isEmpty()) {
            fPath->clear();
            fPath->setFocus();
            return;
        }
        // The separator must be added before holdsDatabase() joins file names to the folder, and
        // the box receives the same form.
        const QString folder = with_slash(chosen);
        if (holdsDatabase(folder)) {
            fPath->setText(folder);
            fPath->setFocus();
            return;
        }
        platform::msgbox(QStringLiteral("The Tidewell32 database file was not found at this location"),
                         platform::Buttons::Ok, QStringLiteral("Tidewell32 Not Found"));
        // The next question opens at the rejected folder, so the user can go on from there instead
        // of starting over.
        start = folder;
    }
}

void frmImportTdw32::btnApply_Click()
{
    // Declared outside the block so that the result outlives the guard: the message below appears
    // once the window is enabled again and the cursor restored.
    OlderImportOutcome out;
    {
        const core::DisabledWindow disabled(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        platform::do_events();
        out = import_older_product(m_db, fPath->text(), fCarrier->text(), fOverwrite->isChecked(),
                                   platform::db::JetTools{});
        QApplication::restoreOverrideCursor();
    }
    platform::msgbox(out.message, platform::Buttons::Ok, out.title);
}

}  // namespace exchange
