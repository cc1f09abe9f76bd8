#pragma once
// The TCP connection is shared with the main program's port scan and lives in common/.
#include "common/tcp_control.h"
