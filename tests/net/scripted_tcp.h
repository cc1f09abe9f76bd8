#pragma once
// A TCP control whose peer is a script: each command the engine sends gets the next scripted
// answer (an empty answer: silence; std::nullopt: the peer hangs up). Everything the engine wrote
// is kept byte for byte.
#include "twpdial/engine/tcp_control.h"

#include <QByteArray>
#include <deque>
#include <functional>
#include <optional>

namespace nettest {

class ScriptedTcp : public common::TcpControl {
public:
    // The greeting is there as soon as the connection is.
    void greet(const QByteArray& bytes) { m_in += bytes; }
    // The answer to the next thing sent.
    void then(std::optional<QByteArray> bytes) { m_answers.push_back(std::move(bytes)); }

    void Connect(const QString& h, quint16 p) override
    {
        host = h;
        port = p;
        m_state = reachable ? Connected : Error;
    }
    void ConnectEncrypted(const QString& h, quint16 p) override
    {
        Connect(h, p);
        encrypted = m_state == Connected;
        tlsAt = 0;
    }
    // The handshake succeeds unless handshakeFails; wire holds what was sent before it up to tlsAt.
    bool StartTls() override
    {
        if (m_state != Connected || encrypted)
            return false;
        tlsAt = wire.size();
        if (handshakeFails) {
            m_state = Error;
            return true;
        }
        encrypted = true;
        return true;
    }
    bool Encrypted() override { return encrypted; }
    QString ErrorText() override
    {
        return m_state == Error && handshakeFails ? QStringLiteral("certificate refused") : QString();
    }
    bool NoNetwork() override { return m_state == Error && noNetwork; }
    void Close() override { m_state = Closed; }
    void Abort() override { m_state = Closed; }
    int State() override { return m_state; }
    QByteArray GetData(qint64 maxBytes) override
    {
        if (quiet && quiet())
            return {};
        const QByteArray out = m_in.left(maxBytes);
        m_in.remove(0, out.size());
        return out;
    }
    void SendData(const QByteArray& bytes) override
    {
        wire += bytes;
        if (onSend)
            onSend(bytes);
        if (m_answers.empty())
            return;
        const std::optional<QByteArray> answer = m_answers.front();
        m_answers.pop_front();
        if (answer)
            m_in += *answer;
        else
            m_state = PeerClosing;
    }

    QByteArray wire;
    QString host;
    quint16 port = 0;
    bool reachable = true;  // false: the connection fails
    bool handshakeFails = false;
    bool noNetwork = false;  // with reachable false: the failure is this machine's network
    bool encrypted = false;
    qsizetype tlsAt = -1;  // where in wire the encryption began; -1: never
    std::function<void(const QByteArray&)> onSend;  // sees each write before it is answered
    std::function<bool()> quiet;  // while it says so, the answers wait unread (a slow server)

private:
    int m_state = Connected;
    QByteArray m_in;
    std::deque<std::optional<QByteArray>> m_answers;
};

}  // namespace nettest

namespace nettest {

// Hands a test-owned control to code that takes ownership of its controls, so the test can read
// it after the code is done with it.
class BorrowedTcp : public common::TcpControl {
public:
    explicit BorrowedTcp(common::TcpControl& t) : m_t(t) {}
    void SetPeerName(const QString& name) override { m_t.SetPeerName(name); }
    void Connect(const QString& h, quint16 p) override { m_t.Connect(h, p); }
    void ConnectEncrypted(const QString& h, quint16 p) override { m_t.ConnectEncrypted(h, p); }
    bool StartTls() override { return m_t.StartTls(); }
    bool Encrypted() override { return m_t.Encrypted(); }
    QString ErrorText() override { return m_t.ErrorText(); }
    bool NoNetwork() override { return m_t.NoNetwork(); }
    void WaitForData(qint64 ms) override { m_t.WaitForData(ms); }
    void Close() override { m_t.Close(); }
    void Abort() override { m_t.Abort(); }
    int State() override { return m_t.State(); }
    QByteArray GetData(qint64 maxBytes) override { return m_t.GetData(maxBytes); }
    void SetReadBufferSize(qint64 bytes) override { m_t.SetReadBufferSize(bytes); }
    void SendData(const QByteArray& bytes) override { m_t.SendData(bytes); }

private:
    common::TcpControl& m_t;
};

}  // namespace nettest
