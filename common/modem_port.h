#pragma once
// One serial port as the modem dialogue and the modem senders use it: the modCOMM procedures with
// the port number bound. The engine and the modem scan use CommModemPort; tests script the port
// instead (tests/support/lib/scripted_modem_port.h) or point CommModemPort at a fake modem's pty.
#include <QByteArray>
#include <QString>

namespace common {

class ModemPort {
public:
    virtual ~ModemPort() = default;
    // Status codes and out-values as modCOMM's procedures of the same names.
    virtual int CommOpen(const QString& device, const QString& settings) = 0;
    virtual int CommSet(const QString& settings) = 0;
    virtual int CommClose() = 0;
    virtual int CommRead(QByteArray& data, int maximum) = 0;
    virtual int CommWrite(const QByteArray& data) = 0;
    virtual int CommReadCD(int mask, bool& state) = 0;
    virtual int CommSetLine(int line, bool state) = 0;

    // How often a port that cannot say when bytes come is looked at.
    static constexpr qint64 LookIntervalMs = 100;
    // Waits, through the wait seam, until bytes wait to be read or `ms` milliseconds have passed.
    // A port with a device wakes when the bytes arrive; one without (the default) cannot tell
    // and waits one look interval of 0.1 s, whatever `ms` says.
    virtual void CommWaitInput(qint64 ms);
};

// The real port: modCOMM on one COM number (the engine changes it when its configured port does).
class CommModemPort final : public ModemPort {
public:
    explicit CommModemPort(int portNumber = 0) : m_port(portNumber) {}
    void setPortNumber(int portNumber) { m_port = portNumber; }
    int portNumber() const { return m_port; }

    int CommOpen(const QString& device, const QString& settings) override;
    int CommSet(const QString& settings) override;
    int CommClose() override;
    int CommRead(QByteArray& data, int maximum) override;
    int CommWrite(const QByteArray& data) override;
    int CommReadCD(int mask, bool& state) override;
    int CommSetLine(int line, bool state) override;
    void CommWaitInput(qint64 ms) override;

private:
    int m_port;
};

}  // namespace common
