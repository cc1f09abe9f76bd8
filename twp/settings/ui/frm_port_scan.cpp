#include "twp/settings/ui/frm_port_scan.h"

#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/ui/tell_reader.h"
#include "twp/core/ui/window_factories.h"
#include "twp/core/ui/window_polish.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace settings {

const QString frmPortScan::kBadHostText = QStringLiteral(
    "Please enter a host name, or a host name followed by \":\" and a port number from 1 to 65535.");

namespace {

// What the boxes held when the window last closed; empty at the program's start.
PortScan::Hosts& remembered()
{
    static PortScan::Hosts hosts;
    return hosts;
}

}  // namespace

frmPortScan::frmPortScan(const core::WindowContext& context) : frmPortScan(context.owner) {}

frmPortScan::frmPortScan(QWidget* parent) : DialogFrame(parent, QStringLiteral("Port Scan"))
{
    setObjectName(QStringLiteral("frmPortScan"));
    txtSmtpHost = new QLineEdit(remembered().smtp, this);
    txtWctpHost = new QLineEdit(remembered().wctp, this);
    txtSnppHost = new QLineEdit(remembered().snpp, this);
    txtSmtpHost->setObjectName(QStringLiteral("txtSmtpHost"));
    txtWctpHost->setObjectName(QStringLiteral("txtWctpHost"));
    txtSnppHost->setObjectName(QStringLiteral("txtSnppHost"));
    for (QLineEdit* e : {txtSmtpHost, txtWctpHost, txtSnppHost}) {
        e->setPlaceholderText(QStringLiteral("host or host:port"));
        e->setMinimumWidth(240);
    }
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("SMTP Host"), txtSmtpHost);
    form->addRow(QStringLiteral("WCTP Host"), txtWctpHost);
    form->addRow(QStringLiteral("SNPP Host"), txtSnppHost);
    body()->addLayout(form);

    const char* const names[kPortTests] = {"chkSmtp", "chkSslTls", "chkStartTls", "chkWctp", "chkSnpp"};
    const std::array<quint16, kPortTests> usual = m_scan.ports_tried({});
    for (int i = 0; i < kPortTests; ++i) {
        auto* box = new QCheckBox(test_caption(PortTest(i), usual[size_t(i)]), this);
        box->setObjectName(QLatin1String(names[i]));
        box->setEnabled(false);
        box->setFocusPolicy(Qt::NoFocus);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);  // results only
        body()->addWidget(box);
        chkTest[size_t(i)] = box;
    }

    barBusy = new QProgressBar(this);
    barBusy->setObjectName(QStringLiteral("barBusy"));
    barBusy->setAccessibleName(QStringLiteral("Scanning"));
    barBusy->setRange(0, 0);  // no end known: it shows only that the scan goes on
    barBusy->setTextVisible(false);
    // Keeps its place while hidden, so the window does not change size at each scan.
    QSizePolicy keep = barBusy->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    barBusy->setSizePolicy(keep);
    barBusy->hide();
    body()->addWidget(barBusy);

    btnScan = add_button(QStringLiteral("Scan"), QDialogButtonBox::ActionRole);
    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);  // the default button
    btnScan->setObjectName(QStringLiteral("btnScan"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnScan, &QPushButton::clicked, this, &frmPortScan::scan_click);
    connect(btnClose, &QPushButton::clicked, this, &frmPortScan::reject);
}

void frmPortScan::remember_hosts() { remembered() = {txtSmtpHost->text(), txtWctpHost->text(), txtSnppHost->text()}; }

void frmPortScan::scan_click()
{
    // While a scan runs the button reads "Stop": a silent host would otherwise hold the window
    // for up to 20 s.
    if (m_scan.scanning()) {
        m_scan.stop();
        return;
    }
    remember_hosts();
    const PortScan::Hosts hosts = remembered();
    for (QLineEdit* e : {txtSmtpHost, txtWctpHost, txtSnppHost}) {
        const std::optional<ScanTarget> t = parse_target(e->text(), 1);
        if (t && t->host.isEmpty()) {
            platform::msgbox(kBadHostText, platform::Buttons::Ok, QStringLiteral("Port Scan"), platform::Icon::Warning);
            e->setFocus();
            e->selectAll();
            return;
        }
    }
    // The window still takes Stop and Close meanwhile.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    platform::do_events();
    const QString scanCaption = btnScan->text();
    btnScan->setText(QStringLiteral("Stop"));
    core::assign_access_keys(this);
    // Each box names the port its test tries, which a box's "host:port" may change.
    const std::array<quint16, kPortTests> ports = m_scan.ports_tried(hosts);
    for (int i = 0; i < kPortTests; ++i) {
        QCheckBox* box = chkTest[size_t(i)];
        box->setEnabled(false);
        box->setChecked(false);
        box->setText(test_caption(PortTest(i), ports[size_t(i)]));
    }
    barBusy->show();
    platform::do_events();
    PortScan::Events events;
    events.testing = [this](PortTest t) { chkTest[size_t(t)]->setEnabled(true); };
    events.reachable = [this](PortTest t) { chkTest[size_t(t)]->setChecked(true); };
    const bool whole = m_scan.run(hosts, events);
    barBusy->hide();
    QApplication::restoreOverrideCursor();
    btnScan->setText(scanCaption);
    platform::do_events();
    // The window took Stop and Close meanwhile, so the focus never left it: the result is told
    // where it is.
    QStringList reached, not_reached;
    for (const QCheckBox* box : chkTest)
        (box->isChecked() ? reached : not_reached) << box->text().remove(QLatin1Char('&'));
    QString told = whole ? QStringLiteral("Scan done.") : QStringLiteral("Scan stopped.");
    if (!reached.isEmpty())
        told += QStringLiteral(" Reached: %1.").arg(reached.join(QStringLiteral(", ")));
    if (whole && !not_reached.isEmpty())
        told += QStringLiteral(" Not reached: %1.").arg(not_reached.join(QStringLiteral(", ")));
    core::tell_reader_on_focus(this, told);
}

void frmPortScan::reject()
{
    m_scan.stop();
    remember_hosts();
    DialogFrame::reject();
}

}  // namespace settings
