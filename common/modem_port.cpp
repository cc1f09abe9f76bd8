#include "common/modem_port.h"

#include "common/modcomm.h"
#include "platform/seams/wait.h"

void ModemPort::CommWaitInput(qint64 ms)
{
    Q_UNUSED(ms);
    tw::sleep_ms(LookIntervalMs);
}

int CommModemPort::CommOpen(const QString& device, const QString& settings)
{
    return modCOMM::CommOpen(m_port, device, settings);
}

int CommModemPort::CommSet(const QString& settings) { return modCOMM::CommSet(m_port, settings); }

int CommModemPort::CommClose() { return modCOMM::CommClose(m_port); }

int CommModemPort::CommRead(QByteArray& data, int maximum)
{
    return modCOMM::CommRead(m_port, data, maximum);
}

int CommModemPort::CommWrite(const QByteArray& data) { return modCOMM::CommWrite(m_port, data); }

int CommModemPort::CommReadCD(int mask, bool& state)
{
    return modCOMM::CommReadCD(m_port, mask, state);
}

int CommModemPort::CommSetLine(int line, bool state)
{
    return modCOMM::CommSetLine(m_port, line, state);
}

void CommModemPort::CommWaitInput(qint64 ms) { modCOMM::CommWaitInput(m_port, ms); }
