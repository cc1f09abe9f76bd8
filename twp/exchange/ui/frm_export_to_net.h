#pragma once
// "Export To Relayhub": the directory copied into the gateway's database. The run is
// export_gateway_asking (gateway_export.h); the window stays open after it.
#include "twp/exchange/ui/gateway_window.h"

namespace core {
struct WindowContext;
}

namespace exchange {

class frmExportToNet : public GatewayWindow {
    Q_OBJECT
public:
    frmExportToNet(platform::db::Database& db, QWidget* parent = nullptr);
    explicit frmExportToNet(const core::WindowContext& context);

    QLabel* Label2 = nullptr;  // the folder box's caption

    void btnBrowse_Click();
    void btnApply_Click() override;
};

}  // namespace exchange
