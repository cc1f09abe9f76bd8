#pragma once
// "Export To Relayhub": the directory copied into the gateway's database. The run is
// export_gateway (gateway_export.h); the window stays open after it.
#include "twp/exchange/ui/gateway_window.h"

namespace twui { struct WindowContext; }

namespace twexchange {

class frmExportToNet : public GatewayWindow {
    Q_OBJECT
public:
    frmExportToNet(twdb::Database& db, QWidget* parent = nullptr);
    explicit frmExportToNet(const twui::WindowContext& context);

    QLabel* Label2 = nullptr;  // the folder box's caption

    void btnBrowse_Click();
    void btnApply_Click() override;
};

}  // namespace twexchange
