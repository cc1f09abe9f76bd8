#pragma once
// A modem port without a device, for unit tests of the modem dialogue and the senders: bytes
// arrive when the test says (at once or some milliseconds later on platform::clock()), an onWrite hook
// answers what is written, and every call is recorded.
#include "common/modem_port.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace twtest {

class ScriptedModemPort : public common::ModemPort {
public:
    // Bytes that become readable `afterMs` milliseconds from now (platform::clock()'s monotonic time).
    void arrive(const QByteArray& bytes, qint64 afterMs = 0);
    // Called with every write, after it is recorded; typically schedules the answer with arrive().
    void setOnWrite(std::function<void(const QByteArray&)> hook) { m_onWrite = std::move(hook); }
    void setCarrier(bool on) { m_carrier = on; }
    void setReadFailure(bool failing) { m_readFails = failing; }
    void setCarrierFailure(bool failing) { m_cdFails = failing; }
    void setOpenResult(int result) { m_openResult = result; }
    // Waits for input end when the next bytes are due, as on a port with a device. Without it
    // every wait takes the look interval, as on a port that cannot tell when bytes arrive.
    void setWakesOnArrival(bool wakes) { m_wakesOnArrival = wakes; }

    const QList<QByteArray>& writes() const { return m_writes; }
    QByteArray written() const;  // all writes joined
    int readCalls() const { return m_reads; }
    // (line, state) of every CommSetLine.
    const QList<std::pair<int, bool>>& lineChanges() const { return m_lines; }
    const QList<QString>& settingsApplied() const { return m_settings; }  // CommOpen and CommSet
    bool isOpen() const { return m_open; }
    QByteArray waiting() const;  // arrived and not yet read

    int CommOpen(const QString& device, const QString& settings) override;
    int CommSet(const QString& settings) override;
    int CommClose() override;
    int CommRead(QByteArray& data, int maximum) override;
    int CommWrite(const QByteArray& data) override;
    int CommReadCD(int mask, bool& state) override;
    int CommSetLine(int line, bool state) override;
    void CommWaitInput(qint64 ms) override;

private:
    QList<std::pair<qint64, QByteArray>> m_arrivals;  // due time, bytes
    std::function<void(const QByteArray&)> m_onWrite;
    QList<QByteArray> m_writes;
    QList<std::pair<int, bool>> m_lines;
    QList<QString> m_settings;
    int m_reads = 0;
    int m_openResult = 0;
    bool m_open = false;
    bool m_carrier = false;
    bool m_readFails = false;
    bool m_cdFails = false;
    bool m_wakesOnArrival = false;
};

}  // namespace twtest
