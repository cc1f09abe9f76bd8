#include "twp/exchange/ui/frm_export_to_net.h"

#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/window_factories.h"
#include "twp/exchange/gateway_export.h"
#include "twp/exchange/older_import.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace exchange {

frmExportToNet::frmExportToNet(platform::db::Database& db, QWidget* parent)
    : GatewayWindow(db, parent, QStringLiteral("Export To Relayhub"), QStringLiteral("Export"))
{
    setObjectName(QStringLiteral("frmExportToNet"));
    Label2 = lblFolder;
    connect(btnBrowse, &QPushButton::clicked, this, &frmExportToNet::btnBrowse_Click);
}

frmExportToNet::frmExportToNet(const core::WindowContext& context) : frmExportToNet(core::global_db(), context.owner) {}

void frmExportToNet::btnBrowse_Click()
{
    // A cancelled choice leaves the box as it was.
    if (!browse(QFileInfo(fPath->text()).isDir() ? fPath->text() : QDir::currentPath()))
        fPath->setFocus();
}

void frmExportToNet::btnApply_Click()
{
    fPath->setText(with_slash(fPath->text()));
    // The choices are read as the run comes to them: they stay open to the user meanwhile.
    const auto choice = [this] {
        GatewayExportChoice c;
        c.carriers = chkCarriers->isChecked();
        c.recipients = chkRecipients->isChecked();
        c.groups = chkGroups->isChecked();
        c.overwrite = optReplace->isChecked();
        return c;
    };
    GatewayExportOutcome out;
    {
        // Only Export and Close are off while it runs, so it is not started twice nor the window
        // closed under it.
        const core::DisabledWindow work(this, core::DisabledWindow::Only{{btnApply, btnClose}, false});
        platform::do_events();
        out = export_gateway_asking(db(), fPath->text(), choice);
    }
    platform::msgbox(out.message, platform::Buttons::Ok, out.title);
    if (out.title == u"Database Not Found")
        fPath->setFocus();
}

}  // namespace exchange
