// The Sent Messages report by date/time (Summary) over a long history, printed as its options
// window prints it: to a PDF file, and to a PDF file with the preview on (the preview is closed as
// soon as it shows). For each: the whole time from Apply, the longest time the event loop went
// without running a 10 ms timer (goal: under 0.2 s), when the progress window first showed after
// Apply (goal: within 1 s), and the resident memory at the start, at its peak and after the
// report's window closed (goal: a page's worth, given back).
//
// The history is the shared one of bench/support/shared_history.h, over a year. With the screen
// readers' bridge on (see bench/history_window.cpp for how) the figures say so. Run it beside busy
// loops for the figures of a busy machine; the load average is printed.
//
//   bench_report_print [history rows, default 1000000] [rounds, default 3]
#include "bench/support/pause_meter.h"
#include "bench/support/process_memory.h"
#include "bench/support/shared_history.h"
#include "bench/support/timing.h"
#include "platform/db/database.h"
#include "platform/seams/prompt.h"
#include "twp/reports/report_build.h"
#include "twp/reports/ui/report_run.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <vector>

namespace {

class Answering : public platform::Prompter {
public:
    platform::Answer ask(const platform::PromptRequest&) override { return platform::Answer::Ok; }
};

struct Printed {
    double seconds = 0;
    double longestPause = 0;
    double progressShown = -1;
    double startMb = 0, peakMb = 0, afterMb = 0;
};

Printed print_once(platform::db::Database& db, const reports::ReportOptions& opt, const QString& pdf, bool preview)
{
    reports::printer_chooser() = [pdf](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    reports::preview_shown() = [](QWidget* w) { QTimer::singleShot(0, w, [w] { w->close(); }); };
    QWidget dialog;
    QPrinter printer;
    reports::ReportRunner runner(db, printer);
    Printed p;
    p.startMb = double(bench::statusKb("VmRSS:")) / 1024;
    bench::resetPeak();
    PauseMeter meter;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (p.progressShown >= 0)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("work_progress") && w->isVisible())
                p.progressShown = double(meter.elapsedNs()) / 1e9;
    });
    look.start(10);
    QElapsedTimer t;
    t.start();
    if (!runner.apply(&dialog, nullptr, opt, preview))
        std::fprintf(stderr, "report_print: the report was not printed\n");
    p.seconds = double(t.nsecsElapsed()) / 1e9;
    p.longestPause = meter.longestSeconds();
    p.peakMb = double(bench::statusKb("VmHWM:")) / 1024;
    p.afterMb = double(bench::statusKb("VmRSS:")) / 1024;
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Answering answering;
    platform::setPrompter(&answering);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir dir;
    const int spacing = int(std::max(1L, 365L * 86400 / std::max(1L, rows)));
    const QString path = bench::sharedHistory(rows, 1000, spacing);
    if (path.isEmpty())
        return 2;
    auto db = platform::db::Database::open(path);

    reports::ReportOptions opt;
    opt.report_type = 2;
    opt.end = QDateTime(bench::kSharedNewest.date(), QTime(23, 59, 59));
    opt.start = QDateTime(opt.end.date().addYears(-1).addDays(1), QTime(0, 0));

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("sent messages by date/time (summary), printed: %ld history rows, min/median/max of %d rounds, "
                "load %.1f, accessibility bridge %s\n",
                rows, rounds, load[0], QAccessible::isActive() ? "active" : "off");
    bool within = true;
    for (const bool preview : {false, true}) {
        std::vector<double> seconds, pause, shown, peak, after, start;
        for (int r = 0; r < rounds; ++r) {
            const Printed p = print_once(*db, opt, dir.filePath(QStringLiteral("report.pdf")), preview);
            seconds.push_back(p.seconds);
            pause.push_back(p.longestPause);
            shown.push_back(p.progressShown);
            start.push_back(p.startMb);
            peak.push_back(p.peakMb);
            after.push_back(p.afterMb);
        }
        const double longest = *std::max_element(pause.begin(), pause.end());
        const double firstShown = *std::max_element(shown.begin(), shown.end());
        within = within && longest < 0.2 && firstShown >= 0 && firstShown <= 1.0;
        std::printf("  to a PDF file%s: %s s in all; pauses %s s (goal: under 0.2 s); progress window shown %s s after "
                    "Apply (goal: 1 s); memory %s MB at the start, %s MB at the peak, %s MB after\n",
                    preview ? " with the preview" : "", bench::spread(seconds).c_str(), bench::spread(pause).c_str(),
                    bench::spread(shown).c_str(), bench::spread(start, 0).c_str(), bench::spread(peak, 0).c_str(),
                    bench::spread(after, 0).c_str());
    }
    getloadavg(load, 3);
    std::printf("report printing: %s (load at the end %.1f)\n", within ? "within" : "OVER", load[0]);
    reports::preview_shown() = {};
    platform::setPrompter(nullptr);
    return within ? 0 : 1;
}
