#pragma once
// A sent message report as the text of a message, in fixed-width columns for a mail or fax body,
// and its queuing: one unscheduled row per picked recipient, all under one transaction number.
#include "twp/reports/report_build.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace platform::db {
class Database;
}

namespace reports {

constexpr int kReportMessageLimit = 6000;

// The recipients a report can be sent to: those of e-mail, fax-modem and fax-service carriers, by
// full name.
struct SendTarget {
    QString short_name;
    QString full_name;
    qint64 priority = 0;
};
std::vector<SendTarget> send_targets(platform::db::Database& db, Pacer& pace);
// The list's row text: the three cells with a tab between them (the priority with a blank ahead
// of a number that is not negative).
QString target_row_text(const SendTarget& t);

// The report text of types 1, 2 and 3, before the cut.
QString send_report_text(platform::db::Database& db, const ReportOptions& opt, Pacer& pace);
// Blanks off both ends, the first 6000 characters, blanks off both ends again.
QString cut_report_text(const QString& text);

// Queues `text` for each target in one transaction (all rows or none) and returns the transaction
// number. `now` is the time of the Send; the first try is due at once (the last try back-dated by
// the retry interval in seconds).
long queue_report(platform::db::Database& db, const QString& text, const std::vector<SendTarget>& to,
                  const QDateTime& now, int retryIntervalSeconds);

}  // namespace reports
