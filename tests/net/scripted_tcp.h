#pragma once
// A TCP control whose peer is a script: each command the engine sends gets the next scripted
// answer (an empty answer: silence; std::nullopt: the peer hangs up). Everything the engine wrote
// is kept byte for byte.
#include "twpdial/engine/tcp_control.h"

#include <QByteArray>
#include <deque>
#include <optional>

namespace nettest {

class ScriptedTcp : public twpdial::TcpControl {
public:
    // The greeting is there as soon as the connection is.
    void greet(const QByteArray& bytes) { m_in += bytes; }
    // The answer to the next thing sent.
    void then(std::optional<QByteArray> bytes) { m_answers.push_back(std::move(bytes)); }

    void Connect(const QString&, quint16) override { m_state = Connected; }
    void ConnectEncrypted(const QString&, quint16) override { m_state = Connected; }
    bool StartTls() override { return false; }
    bool Encrypted() override { return false; }
    QString ErrorText() override { return {}; }
    void Close() override { m_state = Closed; }
    void Abort() override { m_state = Closed; }
    int State() override { return m_state; }
    QByteArray GetData(qint64 maxBytes) override
    {
        const QByteArray out = m_in.left(maxBytes);
        m_in.remove(0, out.size());
        return out;
    }
    void SendData(const QByteArray& bytes) override
    {
        wire += bytes;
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

private:
    int m_state = Connected;
    QByteArray m_in;
    std::deque<std::optional<QByteArray>> m_answers;
};

}  // namespace nettest
