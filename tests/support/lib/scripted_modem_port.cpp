/*
 * Plays a modem port from a script on the program's replaceable clock. arrive() queues bytes with
 * a due time, and CommRead() hands them out once the clock has reached it. Writes, settings and
 * line changes are logged, and the write callback lets a test queue a reply to what was just sent.
 */
#include "tests/support/lib/scripted_modem_port.h"

#include "common/modcomm.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"

#include <cerrno>

namespace twtest {

void ScriptedModemPort::arrive(const QByteArray& bytes, qint64 afterMs)
{
    // Kept in order of arrival time, so that bytes are read in the order they arrive.
    const qint64 due = platform::clock().monotonicMs() + afterMs;
    qsizetype at = m_arrivals.size();
    // Stops at an equal time, so chunks due together keep the order of their calls.
    while (at > 0 && m_arrivals[at - 1].first > due)
        --at;
    m_arrivals.insert(at, {due, bytes});
}

QByteArray ScriptedModemPort::written() const { return m_writes.join(); }

QByteArray ScriptedModemPort::waiting() const
{
    QByteArray out;
    const qint64 now = platform::clock().monotonicMs();
    for (const auto& [due, bytes] : m_arrivals) {
        if (due <= now)
            out += bytes;
    }
    return out;
}

int ScriptedModemPort::CommOpen(const QString& device, const QString& settings)
{
    Q_UNUSED(device);
    // A second open fails without logging its settings; a scripted failure logs them but leaves
    // the port closed.
    if (m_open)
        return -1;
    m_settings.append(settings);
    if (m_openResult == 0)
        m_open = true;
    return m_openResult;
}

int ScriptedModemPort::CommSet(const QString& settings)
{
    m_settings.append(settings);
    return 0;
}

int ScriptedModemPort::CommClose()
{
    m_open = false;
    return 0;
}

int ScriptedModemPort::CommRead(QByteArray& data, int maximum)
{
    ++m_reads;
    data.clear();
    if (m_readFails)
        return -1;
    const qint64 now = platform::clock().monotonicMs();
    while (!m_arrivals.isEmpty() && m_arrivals.front().first <= now && data.size() < maximum) {
        QByteArray& bytes = m_arrivals.front().second;
        // A chunk too big for the room left is split: with a maximum of 4, a chunk of 6 gives 4
        // bytes and keeps 2 for the next read.
        const qsizetype take = qMin(bytes.size(), qsizetype(maximum) - data.size());
        data += bytes.left(take);
        bytes.remove(0, take);
        if (bytes.isEmpty())
            m_arrivals.removeFirst();
    }
    return int(data.size());
}

int ScriptedModemPort::CommWrite(const QByteArray& data)
{
    m_writes.append(data);
    if (m_onWrite)
        m_onWrite(data);
    return int(data.size());
}

int ScriptedModemPort::CommReadCD(int mask, bool& state)
{
    // Returns an error number and leaves state untouched.
    if (m_cdFails)
        return EIO;
    state = m_carrier && (mask & common::modCOMM::CarrierDetect);
    return 0;
}

int ScriptedModemPort::CommSetLine(int line, bool state)
{
    m_lines.append({line, state});
    return 0;
}

void ScriptedModemPort::CommWaitInput(qint64 ms)
{
    if (!m_wakesOnArrival) {
        common::ModemPort::CommWaitInput(ms);
        return;
    }
    const qint64 now = platform::clock().monotonicMs();
    qint64 until = now + qMax<qint64>(0, ms);
    // The wait ends at the first arrival or after ms, whichever is sooner: at 100 with ms 50 and
    // bytes due at 120, it sleeps 20. Bytes already due give no wait.
    if (!m_arrivals.isEmpty())
        until = qMin(until, qMax(now, m_arrivals.front().first));
    platform::sleep_ms(until - now);
}

}  // namespace twtest
