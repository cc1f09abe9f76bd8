/*
 * Binds the modCOMM calls to one COM number, passing status codes back unchanged, and supplies the
 * timed fallback wait for ports without a device.
 */
#include "common/modem_port.h"

#include "common/modcomm.h"
#include "platform/seams/wait.h"

namespace common {

void ModemPort::CommWaitInput(qint64 ms)
{
    Q_UNUSED(ms);
    // A request for 0 or 30 ms still sleeps 100, so callers must recheck their own deadline
    // afterwards.
    platform::sleep_ms(LookIntervalMs);
}

int CommModemPort::CommOpen(const QString& device, const QString& settings)
{
    return common::modCOMM::CommOpen(m_port, device, settings);
}

int CommModemPort::CommSet(const QString& settings) { return common::modCOMM::CommSet(m_port, settings); }

// Closes whichever number is set now; changing the number beforehand leaves the earlier port open.
int CommModemPort::CommClose() { return common::modCOMM::CommClose(m_port); }

int CommModemPort::CommRead(QByteArray& data, int maximum) { return common::modCOMM::CommRead(m_port, data, maximum); }

int CommModemPort::CommWrite(const QByteArray& data) { return common::modCOMM::CommWrite(m_port, data); }

int CommModemPort::CommReadCD(int mask, bool& state) { return common::modCOMM::CommReadCD(m_port, mask, state); }

int CommModemPort::CommSetLine(int line, bool state) { return common::modCOMM::CommSetLine(m_port, line, state); }

void CommModemPort::CommWaitInput(qint64 ms) { common::modCOMM::CommWaitInput(m_port, ms); }

}  // namespace common
