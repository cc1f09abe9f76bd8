// Reports over a long history printed as their options window prints them: to a PDF file, and
// with the preview on (the preview is paged to its middle and last pages, each drawn, then
// closed). For each run, by phase (building the report; printing it to the file; the preview
// open): the longest time the event loop went without running a 10 ms timer (goal: under 0.2 s)
// and the peak resident memory (goal: a page's worth, not the report's); and the resident memory
// before Apply and after the report's window closed (goal: given back). Also the whole time, when
// the progress window first showed after Apply (goal: within 1 s), and the pages.
//
// With --outputs printer (not among the defaults) the reports go to the print system's queue
// $TWP_BENCH_PRINTER as to a printer the user picked (a queue that throws its jobs away, on a print
// server of one's own named by $CUPS_SERVER): the phase "printing" then takes in the job handed to
// the print system at the end. The pages of such a print are not counted.
//
// The reports: Sent Messages by Date/Time at Summary and at Details, and Statistics by Date. The
// history is the shared one of bench/support/shared_history.h, over a year: at 10,000,000 rows
// the one of 10,000 recipients, 3 s apart, else 1,000 recipients.
//
//   bench_report_print [history rows, default 1000000] [rounds, default 3] [--load]
//                      [--reports summary,details,statistics] [--outputs pdf,preview,printer]
//
// --load runs 8 busy loops beside the bench for its whole length. With the screen readers' bridge
// on (see bench/history_window.cpp for how) the figures say so. The load average is printed.
#include "bench/support/goals.h"
#include "bench/support/accessibility_bridge.h"
#include "bench/support/client_bench.h"
#include "bench/support/pause_meter.h"
#include "bench/support/pause_probe.h"
#include "bench/support/process_memory.h"
#include "bench/support/shared_history.h"
#include "bench/support/timing.h"
#include "platform/db/database.h"
#include "platform/seams/prompt.h"
#include "twp/reports/report_build.h"
#include "twp/reports/ui/frm_pp.h"
#include "twp/reports/ui/report_run.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class Answering : public platform::Prompter {
public:
    platform::Answer ask(const platform::PromptRequest&) override { return platform::Answer::Ok; }
};

enum Phase { Build, Print, Preview, kPhases };
const char* const kPhaseNames[kPhases] = {"building", "printing to the file", "preview open"};

enum class Output { Pdf, Printer, Preview };

// The most a print may hold above what the process held before Apply, at its peak in any phase and
// once the report's window closed: a page's worth and the print system's buffers, never the
// report's rows (which a long history makes hundreds of megabytes).
constexpr double kAboveMb = 100;

struct Printed {
    double seconds = 0;
    double progressShown = -1;
    double startMb = 0, afterMb = 0;
    std::array<double, kPhases> pause{};  // -1: the phase did not happen
    std::array<double, kPhases> peakMb{};  // the peak resident memory while in the phase
    int pages = 0;
    bool printed = false;
};

// Follows which phase the run is in, ten times a second and more: the printer painting is the
// print, the report window shown the preview; before either, the build. At each change the phase
// left gets its longest pause and its peak memory, and both start afresh.
class PhaseWatch {
public:
    explicit PhaseWatch(Printed& p) : m_p(p)
    {
        m_p.pause.fill(-1);
        m_p.peakMb.fill(-1);
        bench::resetPeak();
        m_meter = std::make_unique<PauseMeter>();
    }
    void enter(Phase next)
    {
        if (next == m_phase)
            return;
        close();
        m_phase = next;
        bench::resetPeak();
        m_meter = std::make_unique<PauseMeter>();
    }
    void close()
    {
        m_p.pause[m_phase] = std::max(m_p.pause[m_phase], m_meter->longestSeconds());
        m_p.peakMb[m_phase] = std::max(m_p.peakMb[m_phase], double(bench::statusKb("VmHWM:")) / 1024);
    }

private:
    Printed& m_p;
    Phase m_phase = Build;
    std::unique_ptr<PauseMeter> m_meter;
};

Printed print_once(platform::db::Database& db, const reports::ReportOptions& opt, const QString& pdf, Output output)
{
    const bool preview = output == Output::Preview;
    QPrinter printer;
    const QString queue = qEnvironmentVariable("TWP_BENCH_PRINTER");
    reports::printer_chooser() = [pdf, output, queue](QPrinter& p, QWidget*) {
        if (output == Output::Printer) {
            p.setOutputFormat(QPrinter::NativeFormat);
            p.setPrinterName(queue);
            p.setOutputFileName(QString());
            return true;
        }
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    };
    Printed p;
    PhaseWatch watch(p);
    // The preview as a user looks at it: the middle page, then the last, each drawn; then closed.
    reports::preview_shown() = [&](QWidget* w) {
        watch.enter(Preview);
        auto* window = qobject_cast<reports::frmPP*>(w);
        QTimer::singleShot(50, w, [window] {
            reports::PageView* pages = window->SGP;
            pages->setCurrentPage((pages->pageCount() + 1) / 2);
            pages->widget()->grab();
            QTimer::singleShot(50, window, [window, pages] {
                pages->setCurrentPage(pages->pageCount());
                pages->widget()->grab();
                QTimer::singleShot(50, window, [window] { window->close(); });
            });
        });
        p.pages = window->SGP->pageCount();
    };
    QWidget dialog;
    reports::ReportRunner runner(db, printer);
    p.startMb = double(bench::statusKb("VmRSS:")) / 1024;
    QElapsedTimer t;
    QTimer look;
    bool printing = false;
    QObject::connect(&look, &QTimer::timeout, [&] {
        // Once the painting has begun the printer is left alone: the print ends on a thread of its own.
        if (!printing && printer.paintingActive()) {
            printing = true;
            watch.enter(Print);
        }
        if (p.progressShown >= 0)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("work_progress") && w->isVisible())
                p.progressShown = double(t.nsecsElapsed()) / 1e9;
    });
    look.start(10);
    t.start();
    p.printed = runner.apply(&dialog, nullptr, opt, preview);
    if (!p.printed)
        std::fprintf(stderr, "report_print: the report was not printed\n");
    p.seconds = double(t.nsecsElapsed()) / 1e9;
    watch.close();
    p.afterMb = double(bench::statusKb("VmRSS:")) / 1024;
    if (output == Output::Pdf) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        info.waitForFinished(-1);
        const QByteArray out = info.readAllStandardOutput();
        const qsizetype at = out.indexOf("Pages:");
        p.pages = at < 0 ? 0 : out.mid(at + 6).trimmed().split('\n').value(0).toInt();
    }
    reports::preview_shown() = {};
    return p;
}

struct Report {
    const char* name;
    const char* title;
    int type;
    reports::Level level;
};
const Report kReports[] = {
    {"summary", "sent messages by date/time (summary)", 2, reports::Level::Summary},
    {"details", "sent messages by date/time (details)", 2, reports::Level::Details},
    {"statistics", "statistics by date", 22, reports::Level::Summary},
};

bool listed(const QString& list, const char* name)
{
    return list.split(QLatin1Char(',')).contains(QLatin1String(name));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Answering answering;
    platform::setPrompter(&answering);
    long rows = 1000000;
    int rounds = 3;
    bool load = false;
    QString which = QStringLiteral("summary,details,statistics");
    QString outputs = QStringLiteral("pdf,preview");
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--load"))
            load = true;
        else if (!std::strcmp(argv[i], "--reports") && i + 1 < argc)
            which = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--outputs") && i + 1 < argc)
            outputs = QString::fromLocal8Bit(argv[++i]);
        else if (positional++ == 0)
            rows = std::atol(argv[i]);
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    QTemporaryDir dir;
    const int recipients = rows >= 10000000 ? 10000 : 1000;
    const int spacing = int(std::max(1L, 365L * 86400 / std::max(1L, rows)));
    const QString path = bench::sharedHistory(rows, recipients, spacing);
    if (path.isEmpty())
        return 2;
    auto db = platform::db::Database::open(path);
    std::unique_ptr<bench::BusyLoops> loops;
    if (load)
        loops = std::make_unique<bench::BusyLoops>(8);
    bench::PauseProbe probe;

    const bool bridge = bench::accessibilityBridgeOn();
    double avg[3] = {0, 0, 0};
    getloadavg(avg, 3);
    std::printf("reports printed: %ld history rows (%d recipients), min/median/max of %d rounds, %s, load %.1f, "
                "accessibility bridge %s\n",
                rows, recipients, rounds, load ? "8 busy loops beside" : "no busy loops", avg[0],
                bridge ? "active" : "off");
    for (const Report& r : kReports) {
        if (!listed(which, r.name))
            continue;
        reports::ReportOptions opt;
        opt.report_type = r.type;
        opt.level = r.level;
        opt.end = QDateTime(bench::kSharedNewest.date(), QTime(23, 59, 59));
        opt.start = QDateTime(opt.end.date().addYears(-1).addDays(1), QTime(0, 0));
        for (const Output output : {Output::Pdf, Output::Printer, Output::Preview}) {
            const char* const name = output == Output::Pdf ? "pdf" : output == Output::Printer ? "printer" : "preview";
            if (!listed(outputs, name))
                continue;
            std::vector<Printed> runs;
            for (int i = 0; i < rounds; ++i)
                runs.push_back(print_once(*db, opt, dir.filePath(QStringLiteral("report.pdf")), output));
            const auto of = [&runs](auto field) {
                std::vector<double> v;
                for (const Printed& p : runs)
                    if (field(p) >= 0)
                        v.push_back(field(p));
                return v;
            };
            const std::vector<double> shown = of([](const Printed& p) { return p.progressShown; });
            // The statistics of a year are quick: no progress window is due.
            const bool progressDue = r.type == 2;
            const bool shownInTime = !progressDue
                || (shown.size() == runs.size() && *std::max_element(shown.begin(), shown.end()) <= 1.0);
            const bool printed = std::all_of(runs.begin(), runs.end(), [](const Printed& p) { return p.printed; });
            const std::vector<double> kept = of([](const Printed& p) { return std::max(0.0, p.afterMb - p.startMb); });
            bench::judge(printed && shownInTime && *std::max_element(kept.begin(), kept.end()) <= kAboveMb,
                         "  %s, %s (%d pages%s): %s s in all; progress window shown %s s after Apply (goal: %s); "
                         "memory %s MB before, %s MB after (goal: given back, at most %.0f MB kept)",
                         r.title,
                         output == Output::Pdf           ? "to a PDF file"
                             : output == Output::Printer ? "to the printer"
                                                         : "preview",
                         runs.front().pages, printed ? "" : ", NOT printed every time",
                         bench::spread(of([](const Printed& p) { return p.seconds; })).c_str(),
                         bench::spread(shown).c_str(), progressDue ? "within 1 s" : "none due",
                         bench::spread(of([](const Printed& p) { return p.startMb; }), 0).c_str(),
                         bench::spread(of([](const Printed& p) { return p.afterMb; }), 0).c_str(), kAboveMb);
            for (int ph = 0; ph < kPhases; ++ph) {
                const std::vector<double> pause = of([ph](const Printed& p) { return p.pause[size_t(ph)]; });
                if (pause.empty())
                    continue;
                const std::vector<double> above = of([ph](const Printed& p) {
                    return p.peakMb[size_t(ph)] < 0 ? -1.0 : std::max(0.0, p.peakMb[size_t(ph)] - p.startMb);
                });
                bench::judge(*std::max_element(pause.begin(), pause.end()) < 0.2
                                 && (above.empty() || *std::max_element(above.begin(), above.end()) <= kAboveMb),
                             "    %s: longest pause %s s (goal: under 0.2 s), peak memory %s MB, %s MB above the "
                             "start (goal: a page's worth, at most %.0f MB)",
                             output == Output::Printer && ph == Print ? "printing to the printer" : kPhaseNames[ph],
                             bench::spread(pause).c_str(),
                             bench::spread(of([ph](const Printed& p) { return p.peakMb[size_t(ph)]; }), 0).c_str(),
                             bench::spread(above, 0).c_str(), kAboveMb);
            }
        }
    }
    getloadavg(avg, 3);
    std::printf("load at the end %.1f, accessibility bridge %s\n", avg[0], QAccessible::isActive() ? "active" : "off");
    platform::setPrompter(nullptr);
    return bench::verdict("report printing");
}
