/*
 * Takes the gateway's records into the database using the choices collected by the shared gateway
 * window. The base class connects the default button to btnApply_Click, while browsing is
 * connected here because a cancel is handled differently in each window. One click leads to one
 * import_gateway call, its message, and possibly the closing of the window.
 */
#include "twp/exchange/ui/frm_import_rh.h"

#include "platform/db/jet_converter.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/window_factories.h"
#include "twp/exchange/gateway_import.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace exchange {

frmImportRH::frmImportRH(platform::db::Database& db, QWidget* parent)
    : GatewayWindow(db, parent, QStringLiteral("Import From Relayhub"), QStringLiteral("Import"))
{
    setObjectName(QStringLiteral("frmImportRH"));
    Label3 = lblFolder;
    connect(btnBrowse, &QPushButton::clicked, this, &frmImportRH::btnBrowse_Click);
}

frmImportRH::frmImportRH(const core::WindowContext& context) : frmImportRH(core::global_db(), context.owner) {}

void frmImportRH::btnBrowse_Click()
{
    // Always from the gateway's usual folder; a cancelled choice empties the box.
    if (!browse(gateway_default_folder())) {
        fPath->clear();
        fPath->setFocus();
    }
}

void frmImportRH::btnApply_Click()
{
    bool close = false;
    {
        const core::DisabledWindow disabled(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        platform::do_events();
        GatewayImportChoice choice;
        choice.carriers = chkCarriers->isChecked();
        choice.recipients = chkRecipients->isChecked();
        choice.groups = chkGroups->isChecked();
        choice.overwrite = optReplace->isChecked();
        const GatewayImportOutcome out = import_gateway(db(), fPath->text(), choice, platform::db::JetTools{});
        // The wait cursor goes before the message box opens, so the user answers it with a normal
        // pointer.
        QApplication::restoreOverrideCursor();
        platform::msgbox(out.message, platform::Buttons::Ok, out.title);
        close = out.closeWindow;
    }
    // Closing waits until the block above has ended and the disabling guard is gone; accept() then
    // runs done(), which refreshes the user list.
    if (close)
        accept();
}

}  // namespace exchange
