/*
 * Looks for modems by walking the COM numbers and holding a short AT dialogue on each port that is
 * free. run drives the loop and reports through the events, while test_port does the work for one
 * port. Because waits let program events run, stop() can be called in the middle of a scan; both
 * methods therefore look at m_stop between steps.
 */
#include "twp/settings/modem_scan.h"

#include "common/file_procs.h"
#include "common/modcomm.h"
#include "common/modem_dialogue.h"
#include "platform/seams/wait.h"

#include <QScopeGuard>

namespace settings {

namespace {
const QString kLineSettings = QStringLiteral("baud=1200 parity=n data=8 stop=1");
}

ModemScan::ModemScan() : ModemScan([](int n) { return std::make_unique<common::CommModemPort>(n); }, PortLockPlaces{})
{
}

ModemScan::ModemScan(PortMaker ports, PortLockPlaces places) : m_ports(std::move(ports)), m_places(std::move(places)) {}

bool ModemScan::test_port(int comNumber)
{
    const QString device = common::modCOMM::PortPath(comNumber);
    if (port_use(device, m_places) != PortUse::Free)
        return false;
    // Declared before the port and its closing guard, so it is destroyed after them: the lock file
    // goes away once the port is closed, not earlier.
    UucpLock lock(device, m_places.lock_folder);
    if (lock.busy())
        return false;

    std::unique_ptr<common::ModemPort> port = m_ports(comNumber);
    // Closed whatever happened, also when the open failed after the device was opened.
    const auto closing = qScopeGuard([&] { port->CommClose(); });
    try {
        if (port->CommOpen(QStringLiteral("\\\\.\\COM%1").arg(comNumber), kLineSettings) != 0)
            return false;
        platform::do_events();
        port->CommSetLine(common::modCOMM::LineRTS, true);
        platform::do_events();
        port->CommSetLine(common::modCOMM::LineDTR, true);
        platform::do_events();
        // The do_events calls above may have run stop(), so the flag is read before anything is
        // sent to the device.
        if (m_stop)
            return false;
        common::ModemDialogue dialogue(*port);
        dialogue.SendToModem("AT\r", true);
        dialogue.ClearWaitTriggers();
        dialogue.SetWaitTrigger("OK");
        dialogue.SetWaitTrigger("0");
        return dialogue.WaitForData(3, true, false) >= 1;
    } catch (const std::exception&) {
        return false;  // a failure at one port passes it over
    }
}

std::vector<int> ModemScan::run(const Events& events)
{
    std::vector<int> found;
    // An event handled during a wait could call run again; that inner call gets an empty list and
    // leaves the running scan alone.
    if (m_scanning)
        return found;
    m_scanning = true;
    // Cleared at the start, so a stop() made while no scan runs has no effect on the next one.
    m_stop = false;
    const auto done = qScopeGuard([this] { m_scanning = false; });
    for (int n = 1; n <= kScanPorts && !m_stop; ++n) {
        if (events.testing)
            events.testing(n);
        if (test_port(n)) {
            found.push_back(n);
            if (events.found)
                events.found(n);
        }
        if (m_stop)
            break;
        common::wait_seconds(0.5f);
    }
    return found;
}

}  // namespace settings
