#pragma once
// "Scan for Modems": one check box per port COM 1 to COM 16, ticked where a modem answered
// (modem_scan.h). The boxes only show results. Closing the window ends a running scan, and the
// port under test is closed.
#include "twp/core/ui/dialog_frame.h"
#include "twp/settings/modem_scan.h"

#include <array>

class QCheckBox;
class QPushButton;

namespace core {
struct WindowContext;
}

namespace settings {

class frmModemScan : public core::DialogFrame {
    Q_OBJECT
public:
    explicit frmModemScan(QWidget* parent = nullptr);
    explicit frmModemScan(const core::WindowContext& context);

    std::array<QCheckBox*, kScanPorts> chkPort{};  // "COM 1" .. "COM 16"
    QPushButton* btnScan = nullptr;
    QPushButton* btnClose = nullptr;

    // The scan the window runs (tests point it at fake modems).
    ModemScan& scan() { return m_scan; }
    void set_scan(ModemScan scan) { m_scan = std::move(scan); }

    void scan_click();

    // Closing ends a running scan.
    void reject() override;

private:
    ModemScan m_scan;
};

}  // namespace settings
