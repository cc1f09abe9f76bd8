#include "twp/settings/ui/frm_modem_scan.h"

#include "platform/seams/wait.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/window_factories.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QStringList>

namespace settings {

frmModemScan::frmModemScan(const core::WindowContext& context) : frmModemScan(context.owner) {}

frmModemScan::frmModemScan(QWidget* parent) : DialogFrame(parent, QStringLiteral("Scan for Modems"))
{
    setObjectName(QStringLiteral("frmModemScan"));
    auto* grid = new QGridLayout;
    for (int i = 0; i < kScanPorts; ++i) {
        auto* box = new QCheckBox(QStringLiteral("COM %1").arg(i + 1), this);
        box->setObjectName(QStringLiteral("chkPort%1").arg(i + 1));
        box->setEnabled(false);
        box->setFocusPolicy(Qt::NoFocus);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);  // results only
        grid->addWidget(box, i % 8, i / 8);
        chkPort[size_t(i)] = box;
    }
    grid->setHorizontalSpacing(40);
    body()->addLayout(grid);
    btnScan = add_button(QStringLiteral("Scan"), QDialogButtonBox::AcceptRole);
    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnScan->setObjectName(QStringLiteral("btnScan"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnScan, &QPushButton::clicked, this, &frmModemScan::scan_click);
    connect(btnClose, &QPushButton::clicked, this, &frmModemScan::reject);
}

void frmModemScan::scan_click()
{
    if (m_scan.scanning())
        return;
    // The window waits as a whole (no input reaches it; the focus comes back to Scan, where the
    // result is told), but only Scan and Close look disabled: each port's box is enabled as the
    // port is tested, and so marks the port under test.
    core::DisabledWindow work(this, core::DisabledWindow::Only{{btnScan, btnClose}});
    platform::do_events();
    for (QCheckBox* box : chkPort) {
        box->setChecked(false);
        box->setEnabled(false);
    }
    ModemScan::Events events;
    events.testing = [this](int n) { chkPort[size_t(n - 1)]->setEnabled(true); };
    events.found = [this](int n) { chkPort[size_t(n - 1)]->setChecked(true); };
    m_scan.run(events);
    platform::do_events();
    QStringList found;
    for (const QCheckBox* box : chkPort)
        if (box->isChecked())
            found << box->text();
    work.tell(found.isEmpty() ? QStringLiteral("No modem answered.")
                              : QStringLiteral("A modem answered on %1.").arg(found.join(QStringLiteral(", "))));
}

void frmModemScan::reject()
{
    m_scan.stop();
    DialogFrame::reject();
}

}  // namespace settings
