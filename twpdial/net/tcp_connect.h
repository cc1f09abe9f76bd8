#pragma once
// Opening the connection of a line-oriented sender (plain SMTP, SNPP): one wait and one way of
// saying why a connection failed, for every sender that connects.
#include <QString>
#include <QtGlobal>

namespace common {
class TcpControl;
}
namespace twpdial {

// How long a connection may take.
inline constexpr qint64 kConnectMs = 15100;

// Starts the connection and waits for it, at most kConnectMs; a refusal or an error ends the wait
// at once. A server that greets and hangs up at once (421) counts as reached: its greeting is
// still there to read. A connection that is not reached is dropped and the socket's own reason
// logged as "Could not connect to host:port: reason" (and, when this machine has no network at
// all, the lines that say so). True when reached.
// encrypted: TLS from the first byte, the handshake part of the connection.
bool open_connection(common::TcpControl& tcp, const QString& host, quint16 port, bool encrypted = false);

// "Could not connect to host:port: reason"
QString connect_failure_line(const QString& host, quint16 port, const QString& reason);

}  // namespace twpdial
