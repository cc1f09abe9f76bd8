#pragma once
// The modem scan: COM 1 to 16 in turn, each at the device its configuration names. A free port
// is opened at 1200 8N1 with RTS and DTR raised, sent "AT" and a CR, and counts as a modem when
// "OK" or "0" comes back within 3 seconds; it is closed again before a 0.5-second pause and the
// next port. A port another program uses (port_guard.h) is never opened. Waits go through the
// wait seam, so the program's events go on and tests run the scan on fake time.
#include "common/modem_port.h"
#include "twp/settings/port_guard.h"

#include <functional>
#include <memory>
#include <vector>

namespace settings {

constexpr int kScanPorts = 16;

class ModemScan {
public:
    using PortMaker = std::function<std::unique_ptr<common::ModemPort>(int comNumber)>;
    struct Events {
        std::function<void(int comNumber)> testing;  // the port is about to be tested
        std::function<void(int comNumber)> found;  // a modem answered there
    };

    // The ports modCOMM opens; the places of the lock files.
    ModemScan();
    ModemScan(PortMaker ports, PortLockPlaces places);

    // Tests the ports in turn; the ports that answered. A run-time failure at one port passes
    // that port over.
    std::vector<int> run(const Events& events = {});
    // Ends a running scan at its next step; the port under test is closed first.
    void stop() { m_stop = true; }
    bool scanning() const { return m_scanning; }

    // One port; true when a modem answered.
    bool test_port(int comNumber);

private:
    PortMaker m_ports;
    PortLockPlaces m_places;
    bool m_stop = false;
    bool m_scanning = false;
};

}  // namespace settings
