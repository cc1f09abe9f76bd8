#pragma once
// One run of a report builder: the database it reads, the options it was given, where its output
// goes (the print control or a report text file), and the pauses in which the rest of the program
// runs (the main window's heartbeat) while a long report is built.
#include "twp/reports/print_control.h"
#include "twp/reports/report_file.h"
#include "twp/reports/report_options.h"

#include <QStringList>
#include <algorithm>
#include <functional>

namespace platform::db {
class Database;
}

namespace reports {

// Lets the event loop run at the builders' points, at most every few milliseconds, so a report
// over a long history neither freezes the program nor spends its time in the event loop.
class Pacer {
public:
    explicit Pacer(std::function<void()> yield = {}, qint64 sliceMs = 25) : m_yield(std::move(yield)), m_slice(sliceMs)
    {
    }
    // A report read a slice at a time also tells `progress` how far it is (0 to 1); progress lets
    // events run and answers false when the user stopped the report.
    Pacer(std::function<void()> yield, std::function<bool(double)> progress)
        : m_yield(std::move(yield)), m_slice(25), m_progress(std::move(progress))
    {
    }
    // How far the report is (0 to 1), as the builder reckons it from the rows it has written; the
    // points tell progress this share.
    void along(double share) { m_share = std::clamp(share, m_share, 1.0); }
    // A point where events may run (after a row). With progress, it is told how far the report is
    // (so its window comes up, with Stop, for a long report). False once the report was stopped:
    // the builder then ends at once and its output is not used.
    bool point();
    // A point where they run in any case (after a query opened, at the end of a group).
    bool now();
    // Between two slices of a long read, with no statement open: events run (through progress
    // when there is one). False once the report was stopped; the builder then ends at once and
    // its output is not used.
    bool slice_done(double share);
    bool stopped() const { return m_stopped; }

private:
    std::function<void()> m_yield;
    qint64 m_slice;
    qint64 m_last = -1;
    std::function<bool(double)> m_progress;
    bool m_stopped = false;
    double m_share = 0;
};

class ReportOutput {
public:
    explicit ReportOutput(PrintControl& control) : m_control(&control) {}
    explicit ReportOutput(ReportFile& file) : m_file(&file) {}

    bool to_file() const { return m_file != nullptr; }
    PrintControl& control() { return *m_control; }

    // The title: a record and a blank record, or header row 1, centred and bold.
    void title(const QString& text);
    // A further header row; `heading` makes it bold and underlined (a row of column headings).
    void header(const QStringList& items, bool centred = false, bool heading = false);
    void row(const QStringList& items, bool bold = false);
    // A row set explicitly plain (it follows a bold row).
    void plain_row(const QStringList& items);
    void blank_row() { row({QStringLiteral(" ")}); }
    void record(const Record& record);
    void blank_record() { record({QString()}); }

private:
    PrintControl* m_control = nullptr;
    ReportFile* m_file = nullptr;
    int m_headerRows = 0;
};

struct BuildContext {
    platform::db::Database& db;
    const ReportOptions& opt;
    ReportOutput& out;
    Pacer& pace;
};

// Runs the builder of opt.report_type (none for another type). Database errors are raised to the
// caller, which retries the whole build.
void build_report(BuildContext& ctx);
// "Procedure: frmPP SentByRecipientReport" and the like: the text the error routine is given.
QString build_procedure(int reportType);

// The period as the titles show it: the start's date, a blank and its time, " to ", and the end's.
QString range_text(const QDateTime& start, const QDateTime& end);
// A picked-entries heading's texts: "all recipients" etc.
QString entries_line(const ReportOptions& opt, bool carriers);

// The builders, one per report type.
void SentByRecipientReport(BuildContext& ctx);
void SentByDateReport(BuildContext& ctx);
void SentByCarrierReport(BuildContext& ctx);
void ScheduledByRecipientReport(BuildContext& ctx);
void ScheduledByDateReport(BuildContext& ctx);
void ScheduledByCarrierReport(BuildContext& ctx);
void StatisticsByRecipientReport(BuildContext& ctx);
void StatisticsByDateReport(BuildContext& ctx);
void StatisticsByCarrierReport(BuildContext& ctx);
void RecipientListReport(BuildContext& ctx);
void GroupListReport(BuildContext& ctx);
void CarrierListReport(BuildContext& ctx);

}  // namespace reports
