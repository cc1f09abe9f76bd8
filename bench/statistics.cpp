// The statistics reports as their options window runs them (Apply, to a report file, offscreen or
// on a display), over a year of the shared history of bench/support/shared_history.h: by
// date/time, and by recipient with "(ALL)" picked over every recipient. For each: the longest time
// the event loop went without running a 10 ms timer while the report was built (goal: at most
// 0.2 s) and when its progress window first showed after Apply (goal: at most 1 s), with 8 busy
// loops of its own beside when asked.
//
//   bench_statistics [history rows, default 10000000] [recipients, default 10000] [rounds, default 3]
//                    [--load]
//
// $TWP_BENCH_PAUSE_PROBE=<ms> writes the window thread's stack whenever a pause passes that many
// milliseconds (bench/support/pause_probe.h). For the screen readers' bridge, run it as the
// comment at the top of bench/history_window.cpp says.
#include "bench/support/goals.h"
#include "bench/support/client_bench.h"
#include "bench/support/pause_meter.h"
#include "bench/support/pause_probe.h"
#include "bench/support/shared_history.h"
#include "bench/support/timing.h"
#include "platform/db/database.h"
#include "platform/seams/prompt.h"
#include "twp/reports/report_options.h"
#include "twp/reports/ui/report_run.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Applied {
    double seconds = 0;
    double longestPause = 0;
    double progressShown = -1;  // seconds after Apply; -1 when it never showed
};

Applied apply(platform::db::Database& db, reports::ReportOptions opt, const QString& path)
{
    opt.to_file = true;
    opt.path = path;
    // The options window is up when its Apply is pressed.
    QWidget dialog;
    dialog.show();
    QApplication::processEvents();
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
        std::fprintf(stderr, "statistics: the report file was not written\n");
    a.longestPause = meter.longestSeconds();
    a.seconds = double(meter.elapsedNs()) / 1e9;
    return a;
}

class Answering : public platform::Prompter {
public:
    platform::Answer ask(const platform::PromptRequest&) override { return platform::Answer::Ok; }
};

std::vector<double> of(const std::vector<Applied>& runs, double Applied::*field)
{
    std::vector<double> out;
    for (const Applied& a : runs)
        out.push_back(a.*field);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Answering answering;
    platform::setPrompter(&answering);
    std::vector<const char*> args;
    bool load = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--load") == 0)
            load = true;
        else
            args.push_back(argv[i]);
    }
    const long rows = args.size() > 0 ? std::atol(args[0]) : 10000000;
    const int recipients = args.size() > 1 ? std::atoi(args[1]) : 10000;
    const int rounds = args.size() > 2 ? std::max(1, std::atoi(args[2])) : 3;
    const int spacing = int(std::max(1L, 365L * 86400 / std::max(1L, rows)));
    const QString shared = QStringLiteral("%1/twp-history-%2-%3-%4.mdb")
                               .arg(qEnvironmentVariable("TW_BENCH_DATA", QStringLiteral("/tmp")))
                               .arg(rows)
                               .arg(recipients)
                               .arg(spacing);
    if (QFileInfo::exists(shared + QStringLiteral(".building"))) {
        std::fprintf(stderr, "%s is still being written: run again when it is done\n", qPrintable(shared));
        return 2;
    }
    const QString path = bench::sharedHistory(rows, recipients, spacing);
    if (path.isEmpty())
        return 2;
    auto db = platform::db::Database::open(path);

    reports::ReportOptions byDate;
    byDate.end = QDateTime(bench::kSharedNewest.date(), QTime(23, 59, 59));
    byDate.start = QDateTime(byDate.end.date().addYears(-1).addDays(1), QTime(0, 0));
    byDate.report_type = 22;
    reports::ReportOptions byRecipient = byDate;
    byRecipient.report_type = 21;
    byRecipient.all = true;
    for (platform::db::Cursor c = db->cursor(QStringLiteral("select tw_name, tw_full_name from tw_recipients"));
         !c.eof(); c.moveNext())
        byRecipient.entries.push_back(
            {c.text(QStringLiteral("tw_full_name")), c.text(QStringLiteral("tw_name")), false});

    // In the program the options window and others are up before Apply: the fonts are loaded
    // then, not by the progress window's first showing.
    QFontMetrics(QApplication::font()).boundingRect(QStringLiteral("Building the report..."));
    QTemporaryDir dir;
    const QString reportPath = dir.filePath(QStringLiteral("report.txt"));
    bench::sqlite3Seconds(path, QStringLiteral("select count(*), max(tw_message) from tw_messages"));  // cache warm
    std::unique_ptr<bench::BusyLoops> loops;
    if (load)
        loops = std::make_unique<bench::BusyLoops>(8);
    bench::PauseProbe probe;
    std::vector<Applied> runs[2];
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < 2; ++k)
            runs[k].push_back(apply(*db, k == 0 ? byDate : byRecipient, reportPath));
    loops.reset();

    std::printf("statistics reports over a year: %ld history rows, %d recipients, %s, min/median/max of %d rounds\n",
                rows, recipients, load ? "8 busy loops beside" : "no load of its own", rounds);
    const char* names[2] = {"by date/time: ", "by recipient: "};
    for (int k = 0; k < 2; ++k) {
        const std::vector<double> pause = of(runs[k], &Applied::longestPause);
        const std::vector<double> shown = of(runs[k], &Applied::progressShown);
        // A report of more than a second must have shown its progress within one.
        const bool inTime = std::all_of(runs[k].begin(), runs[k].end(), [](const Applied& a) {
            return a.seconds < 1 || (a.progressShown >= 0 && a.progressShown <= 1);
        });
        bench::judge(*std::max_element(pause.begin(), pause.end()) <= 0.2 && inTime,
                     "  %s report %s s; pauses %s s (goal: at most 0.2 s); progress window shown %s s after Apply "
                     "(goal: within 1 s when it runs longer)",
                     names[k], bench::spread(of(runs[k], &Applied::seconds)).c_str(), bench::spread(pause).c_str(),
                     bench::spread(shown).c_str());
    }
    platform::setPrompter(nullptr);
    return bench::verdict("statistics reports");
}
