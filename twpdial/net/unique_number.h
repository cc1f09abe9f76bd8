#pragma once
// The engine's draw from the global database's counter (tw_counters.tw_unique): the next number,
// 1 after 2,000,000,000, stored back in the same transaction, so two programs drawing at once
// never get the same number. A database error goes to the error policy as
// "Procedure: get_unique". The engine's own: the main program's (core::get_unique) draws through
// its own database and error policy, and a program may link both.
#include <QtGlobal>

namespace twpdial {

qint32 get_unique();

// count numbers in a row from the same counter (count from 1 to 2,001); returns the first. The
// counter is drawn from at least 64 numbers at a time, and the numbers not yet used are handed out
// by the next calls without a draw (those left when the engine ends are never used). A run that
// would pass 2,000,000,000 starts at 1 instead. The draw does not wait for the disk: these numbers
// only tell Message-IDs apart, which carry the time as well, so one drawn again after a power
// failure costs nothing, and the next commit that waits makes it durable.
qint32 get_unique_block(qint32 count);

}  // namespace twpdial
