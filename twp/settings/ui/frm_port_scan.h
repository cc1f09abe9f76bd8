#pragma once
// "Port Scan": which of the carriers' protocols reach the servers the user names (port_scan.h).
// The three host boxes start empty and keep what was typed for as long as the program runs; a
// test whose box is empty is passed over. While a scan runs, Scan reads "Stop": it, Close and the
// close box end the scan at once and drop its connection.
#include "twp/core/ui/dialog_frame.h"
#include "twp/settings/port_scan.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace core {
struct WindowContext;
}

namespace settings {

class frmPortScan : public core::DialogFrame {
    Q_OBJECT
public:
    explicit frmPortScan(QWidget* parent = nullptr);
    explicit frmPortScan(const core::WindowContext& context);

    QLineEdit* txtSmtpHost = nullptr;
    QLineEdit* txtWctpHost = nullptr;
    QLineEdit* txtSnppHost = nullptr;
    // In test order: chkSmtp, chkSslTls, chkStartTls, chkWctp, chkSnpp.
    std::array<QCheckBox*, kPortTests> chkTest{};
    // Moves while a scan runs: a silent host keeps a test waiting for up to 20 s.
    QProgressBar* barBusy = nullptr;
    QPushButton* btnScan = nullptr;
    QPushButton* btnClose = nullptr;

    PortScan& scan() { return m_scan; }

    void scan_click();

    // What a host box that names no host says.
    static const QString kBadHostText;

    // Closing ends a running scan.
    void reject() override;

private:
    void remember_hosts();

    PortScan m_scan;
};

}  // namespace settings
