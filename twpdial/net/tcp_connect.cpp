/*
 * Starts a plain or encrypted connection, blocks until it is reached, fails or runs out of time,
 * and either leaves it open for the caller or aborts it and logs why.
 */
#include "twpdial/net/tcp_connect.h"

#include "platform/seams/wait.h"
#include "twpdial/engine/run_report.h"
#include "twpdial/engine/tcp_control.h"
#include "twpdial/net/net_text.h"

namespace twpdial {

QString connect_failure_line(const QString& host, quint16 port, const QString& reason)
{
    return QStringLiteral("Could not connect to %1:%2: %3").arg(host).arg(port).arg(reason);
}

bool open_connection(common::TcpControl& tcp, const QString& host, quint16 port, bool encrypted)
{
    platform::beforeSend();
    if (encrypted)
        tcp.ConnectEncrypted(host, port);
    else
        tcp.Connect(host, port);
    const auto reached = [&tcp] {
        return tcp.State() == common::TcpControl::Connected || tcp.State() == common::TcpControl::PeerClosing;
    };
    platform::waiter().waitUntil(
        [&] {
            return reached() || tcp.State() == common::TcpControl::Error || tcp.State() == common::TcpControl::Closed;
        },
        kConnectMs);
    if (reached())
        return true;

    // State, error text and the no-network flag are read before Abort, so dropping the connection
    // cannot change what gets reported.
    const int state = tcp.State();
    QString reason = tcp.ErrorText();
    // A state still in this range means the wait ran out undecided; the test relies on the enum's
    // order.
    if (state >= common::TcpControl::ResolvingHost && state <= common::TcpControl::Connecting)
        reason = QStringLiteral("Connection timed out");
    else if (reason.isEmpty())
        reason = QStringLiteral("Connection failed");
    const bool noNetwork = tcp.NoNetwork();
    tcp.Abort();
    report::detail(connect_failure_line(host, port, reason));
    if (noNetwork)
        log_no_network();
    return false;
}

}  // namespace twpdial
