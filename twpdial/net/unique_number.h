#pragma once
// The engine's draw from the global database's counter (tw_counters.tw_unique): the next number,
// 1 after 2,000,000,000, stored back in the same transaction, so two programs drawing at once
// never get the same number. A database error goes to the error policy as
// "Procedure: get_unique". The engine's own: the main program's (TWNet::get_unique) draws through
// its own database and error policy, and a program may link both.
#include <QtGlobal>

namespace twpdial {

qint32 get_unique();

}  // namespace twpdial
