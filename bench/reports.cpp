// The statistics reports over a year of a large history (a million rows, 31 s apart): by date/time
// and by recipient with "(ALL)" picked over 1,000 recipients, against Debian's sqlite3 computing
// the same figures with a plain aggregate and GROUP BY on the same file in the same run. Goal:
// each report at most 1.5 times the sqlite3 figure.
// Each report is also run as its options window runs it (to a report file, offscreen), for the
// longest time the event loop went without running a 10 ms timer meanwhile (goal: at most 0.2 s),
// and for when its progress window first shows after Apply (goal: 1 s).
//
// The history is the shared one of bench/support/shared_history.h, its rows spread over the year
// (10,000,000 rows: 3 s apart), made once and reused.
//
//   bench_reports [history rows, default 1000000] [recipients, default 1000] [rounds, default 3]
#include "bench/support/pause_meter.h"
#include "bench/support/shared_history.h"
#include "bench/support/timing.h"
#include "common/queue_indexes.h"
#include "platform/db/database.h"
#include "platform/seams/prompt.h"
#include "twp/reports/report_build.h"
#include "twp/reports/report_document.h"
#include "twp/reports/ui/report_run.h"
#include "twp/schema/create_database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <sqlite3.h>

namespace {

double run_report(platform::db::Database& db, const reports::ReportOptions& opt)
{
    reports::DocumentControl control;
    reports::ReportOutput out(control);
    reports::Pacer pace([] { QCoreApplication::processEvents(); });
    reports::BuildContext ctx{db, opt, out, pace};
    QElapsedTimer t;
    t.start();
    reports::build_report(ctx);
    return t.nsecsElapsed() / 1e9;
}

// The report written to a file as Apply of its options window writes it: the longest pause of
// the event loop meanwhile, and when its progress window was first on the screen (seconds after
// Apply; -1 when it never showed).
struct Applied {
    double longestPause = 0;
    double progressShown = -1;
};
Applied longest_pause(platform::db::Database& db, reports::ReportOptions opt, const QString& path)
{
    opt.to_file = true;
    opt.path = path;
    QWidget dialog;
    QPrinter printer;
    reports::ReportRunner runner(db, printer);
    Applied a;
    PauseMeter meter;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (a.progressShown >= 0)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("work_progress") && w->isVisible())
                a.progressShown = double(meter.elapsedNs()) / 1e9;
    });
    look.start(10);
    if (!runner.apply(&dialog, nullptr, opt, false))
        std::fprintf(stderr, "reports: the report file was not written\n");
    a.longestPause = meter.longestSeconds();
    return a;
}

// Answers every message box at once.
class Answering : public platform::Prompter {
public:
    platform::Answer ask(const platform::PromptRequest&) override { return platform::Answer::Ok; }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Answering answering;
    platform::setPrompter(&answering);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int recipients = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    QTemporaryDir dir;
    const int spacing = int(std::max(1L, 365L * 86400 / std::max(1L, rows)));
    const QString path = bench::sharedHistory(rows, recipients, spacing);
    if (path.isEmpty())
        return 2;
    auto db = platform::db::Database::open(path);

    // The report over the year the history spans.
    reports::ReportOptions opt;
    opt.end = QDateTime(bench::kSharedNewest.date(), QTime(23, 59, 59));
    opt.start = QDateTime(opt.end.date().addYears(-1).addDays(1), QTime(0, 0));
    reports::ReportOptions byRecipient = opt;
    byRecipient.report_type = 21;
    byRecipient.all = true;
    for (platform::db::Cursor c = db->cursor(QStringLiteral("select tw_name, tw_full_name from tw_recipients"));
         !c.eof(); c.moveNext())
        byRecipient.entries.push_back(
            {c.text(QStringLiteral("tw_full_name")), c.text(QStringLiteral("tw_name")), false});
    opt.report_type = 22;

    // sqlite3 computing the same figures as a user of it would write them, on whichever of its
    // two plans is faster on this file: through the date index, or reading the table straight.
    const QString range = QStringLiteral(
        "tw_sent <> 0 and %3tw_date_time_requested >= '%1' and %3tw_date_time_requested <= '%2'");
    const auto ranged = [&](const char* plan) {
        return range.arg(platform::db::dateToStorage(opt.start), platform::db::dateToStorage(opt.end),
                         QLatin1String(plan));
    };
    const QString aggregate = QStringLiteral(
        "select count(*), sum(tw_error = 0), min(d), max(d), sum(d) from (select tw_error, "
        "strftime('%s', tw_date_time_sent) - strftime('%s', tw_date_time_requested) as d from tw_messages where ");
    const QString grouped = QStringLiteral(
        "select tw_recipient, count(*), sum(tw_error = 0), min(d), max(d), sum(d) from (select "
        "tw_recipient, tw_error, strftime('%s', tw_date_time_sent) - strftime('%s', tw_date_time_requested) as d "
        "from tw_messages where ");
    const QString members = QStringLiteral(
        " and tw_recipient in (select tw_name from tw_recipients)) group by tw_recipient");

    // Warm the file cache for both sides alike, then take turns.
    bench::sqlite3Seconds(path, QStringLiteral("select count(*), max(tw_message) from tw_messages"));
    std::vector<double> ours[2], index[2], scan[2], pause[2], shown[2];
    const QString reportPath = dir.filePath(QStringLiteral("report.txt"));
    for (int r = 0; r < rounds; ++r) {
        ours[0].push_back(run_report(*db, opt));
        index[0].push_back(bench::sqlite3Seconds(path, aggregate + ranged("") + QStringLiteral(")")));
        scan[0].push_back(bench::sqlite3Seconds(path, aggregate + ranged("+") + QStringLiteral(")")));
        ours[1].push_back(run_report(*db, byRecipient));
        index[1].push_back(bench::sqlite3Seconds(path, grouped + ranged("") + members));
        scan[1].push_back(bench::sqlite3Seconds(path, grouped + ranged("+") + members));
        for (int k = 0; k < 2; ++k) {
            const Applied a = longest_pause(*db, k == 0 ? opt : byRecipient, reportPath);
            pause[k].push_back(a.longestPause);
            shown[k].push_back(a.progressShown);
        }
    }

    std::printf("statistics reports over a year: %ld history rows, %d recipients, min/median/max of %d rounds\n", rows,
                recipients, rounds);
    bool within = true;
    const char* names[2] = {"by date/time:  ", "by recipient:  "};
    for (int k = 0; k < 2; ++k) {
        // Each round against sqlite3's faster plan of the same round.
        std::vector<double> best, ratio;
        for (int r = 0; r < rounds; ++r) {
            best.push_back(std::min(index[k][size_t(r)], scan[k][size_t(r)]));
            ratio.push_back(ours[k][size_t(r)] / best.back());
        }
        const double longest = *std::max_element(pause[k].begin(), pause[k].end());
        within = within && bench::median(ratio) <= 1.5 && longest <= 0.2;
        std::printf("  %s report %s s, sqlite3 %s s (through the date index %s s, reading the table %s s), "
                    "ratio %s (goal: at most 1.5); pauses %s s (goal: at most 0.2 s); progress window shown "
                    "%s s after Apply (goal: 1 s)\n",
                    names[k], bench::spread(ours[k]).c_str(), bench::spread(best).c_str(),
                    bench::spread(index[k]).c_str(), bench::spread(scan[k]).c_str(), bench::spread(ratio, 2).c_str(),
                    bench::spread(pause[k]).c_str(), bench::spread(shown[k]).c_str());
    }
    std::printf("statistics reports: %s\n", within ? "within" : "OVER");
    platform::setPrompter(nullptr);
    return within ? 0 : 1;
}
