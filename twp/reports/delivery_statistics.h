#pragma once
// The statistics block of the three statistics reports: the counts and delivery times of the sent
// messages of a period, gathered by an aggregate statement a slice of the period at a time, and
// the rows and records that show them (throughput, timing, delivery results) with their fallbacks.
#include "twp/reports/report_options.h"

#include <QDateTime>
#include <QStringList>
#include <functional>
#include <optional>

namespace platform::db {
class Database;
}

namespace reports {

class ReportOutput;

struct DeliveryStats {
    double total = 0;
    double successful = 0;
    double longest = 0;
    double shortest = 0;  // 0 when no message had a delivery time
    double sum = 0;  // of the delivery times
    double timed = 0;  // messages with a delivery time (both times set)
};

struct Divisors {
    double day = 1, hour = 1, minute = 1, second = 1;
};
// From the picked period (not from the messages): calendar days, whole hours, whole minutes and
// seconds between its ends, each at least 1.
Divisors range_divisors(const QDateTime& start, const QDateTime& end);

// Minutes and seconds of a longest or shortest time (the minutes cut toward zero).
QString minutes_seconds(double seconds);

// The sent messages of the period (and of the filter); with `field` set ("tw_recipient",
// "tw_carrier") only those whose field is one of `keys`. No row is brought into the program: the
// period is read a slice at a time along the date's index, one aggregate statement a slice, whose
// figures add up. Between slices no statement is open and tick(share of the period done) runs;
// when it answers false the gathering ends there and its figures are partial (the caller, who
// stopped it, drops them). sliceRows: rows per slice, fixed; 0 lets the slices follow about 50 ms
// each.
DeliveryStats gather_stats(platform::db::Database& db, const QDateTime& start, const QDateTime& end, Filter filter,
                           const QString& field = {}, const QStringList& keys = {},
                           const std::function<bool(double)>& tick = {}, int sliceRows = 0);

// Writes the block; `totalLabel` is "Total messages:" or, by carrier, "Total messages".
void write_stats(ReportOutput& out, const DeliveryStats& s, const Divisors& d, bool withResults,
                 const QString& totalLabel);

}  // namespace reports
