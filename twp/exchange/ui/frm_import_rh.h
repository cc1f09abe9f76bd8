#pragma once
// "Import From Relayhub": the gateway's carriers, recipients and groups taken over. The run is
// import_gateway (gateway_import.h); the window closes after a run that ended as it should.
#include "twp/exchange/ui/gateway_window.h"

namespace core {
struct WindowContext;
}

namespace exchange {

class frmImportRH : public GatewayWindow {
    Q_OBJECT
public:
    frmImportRH(platform::db::Database& db, QWidget* parent = nullptr);
    explicit frmImportRH(const core::WindowContext& context);

    QLabel* Label3 = nullptr;  // the folder box's caption

    void btnBrowse_Click();
    void btnApply_Click() override;
};

}  // namespace exchange
