#pragma once
// The engine's senders reach the TCP connection shared with the main program's port scan under
// their own namespace.
#include "common/tcp_control.h"

namespace twpdial {
using tw::SocketTcpControl;
using tw::TcpControl;
using tw::trusted_authorities;
}  // namespace twpdial
