// The reports over a year of a large history (a million rows, 31 s apart).
//
// By default the statistics reports: by date/time and by recipient with "(ALL)" picked over 1,000
// recipients, against Debian's sqlite3 computing the same figures with a plain aggregate on the
// same file in the same run (by recipient, over the rows of the recipients in the directory: the
// report writes one block of figures over every recipient picked). Goal: each report at most 1.5
// times the sqlite3 figure. Each report is also run as its options window runs it (to a report
// file, offscreen), for the longest time the event loop went without running a 10 ms timer
// meanwhile (goal: at most 0.2 s), and for when its progress window first shows after Apply
// (goal: within 1 s, for a report that runs longer than that).
//
// With --menu, every report of the Reports menu (sent, scheduled and statistics by recipient, by
// date/time and by carrier, the recipient, group and carrier lists), "(ALL)" picked, at the
// Summary level over the year, each written to a report file as Apply of its options window writes
// it: the time from Apply to the file written, the longest pause of the event loop meanwhile (goal:
// at most 0.2 s), when the progress window first showed after Apply (goal: within 1 s for a report
// that runs longer than that) and the process's peak memory above its size before the report. A
// report still running after --deadline seconds (default 120) is stopped by the progress window's
// Stop button, as a user stops it; the time Stop took to end it is given then (goal: what a pause
// may take). --load runs 8 busy loops beside the whole run (started and ended by the bench);
// --types 1,2,3 picks reports by their type numbers; --out FILE appends the figures to FILE too;
// --spacing S takes the shared history whose rows are S seconds apart (default: spread over the year).
// --totals writes the Totals Only level (the rows read, hardly any written).
// The accessibility bridge: see bench/history_window.cpp's opening comment for the command line.
// $TWP_BENCH_PAUSE_PROBE=<ms> writes the window thread's stack whenever a pause passes that many
// milliseconds (bench/support/pause_probe.h).
//
// The history is the shared one of bench/support/shared_history.h, its rows spread over the year
// (10,000,000 rows: 3 s apart), made once and reused.
//
//   bench_reports [history rows, default 1000000] [recipients, default 1000] [rounds, default 3]
//   bench_reports --menu [--load] [--deadline S] [--types LIST] [--spacing S] [--out FILE] [rows] [recipients]
//                 [rounds]
#include "bench/support/goals.h"
#include "bench/support/accessibility_bridge.h"
#include "bench/support/client_bench.h"
#include "bench/support/pause_meter.h"
#include "bench/support/pause_probe.h"
#include "bench/support/process_memory.h"
#include "bench/support/shared_history.h"
#include "bench/support/timing.h"
#include "common/queue_indexes.h"
#include "platform/db/database.h"
#include "platform/seams/prompt.h"
#include "twp/reports/report_build.h"
#include "twp/reports/report_document.h"
#include "twp/reports/ui/report_run.h"
#include "twp/schema/create_database.h"

#include <QAccessible>
#include <QApplication>
#include <QProgressDialog>
#include <QElapsedTimer>
#include <QDir>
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
    double seconds = 0;
    double longestPause = 0;
    double progressShown = -1;
    bool written = false;
};

// A report of more than a second must have shown its progress within one.
bool progressInTime(double seconds, double shown) { return seconds < 1 || (shown >= 0 && shown <= 1); }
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
    a.written = runner.apply(&dialog, nullptr, opt, false);
    if (!a.written)
        std::fprintf(stderr, "reports: the report file was not written\n");
    a.seconds = double(meter.elapsedNs()) / 1e9;
    a.longestPause = meter.longestSeconds();
    return a;
}

// One report of the menu as Apply writes it to a file.
struct MenuRun {
    double seconds = 0;
    double longestPause = 0;
    double progressShown = -1;  // seconds after Apply; -1: never shown
    double stopSeconds = -1;  // from Stop pressed to the report's end; -1: not stopped
    double stopShare = 0;  // how far the progress window said the report was when stopped
    double peakMb = 0;  // peak resident memory above the size before the report
    bool written = false;
};

MenuRun menu_run(platform::db::Database& db, reports::ReportOptions opt, const QString& path, double deadline)
{
    opt.to_file = true;
    opt.path = path;
    QFile::remove(path);
    QWidget dialog;
    QPrinter printer;
    reports::ReportRunner runner(db, printer);
    MenuRun m;
    const long before = bench::statusKb("VmRSS:");
    bench::resetPeak();
    PauseMeter meter;
    qint64 stoppedNs = -1;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            if (!progress || w->objectName() != QLatin1String("work_progress") || !w->isVisible())
                continue;
            if (m.progressShown < 0)
                m.progressShown = double(meter.elapsedNs()) / 1e9;
            if (stoppedNs < 0 && double(meter.elapsedNs()) / 1e9 >= deadline) {
                stoppedNs = meter.elapsedNs();
                m.stopShare = double(progress->value()) / std::max(1, progress->maximum());
                progress->cancel();  // the Stop button's own slot
            }
        }
    });
    look.start(10);
    m.written = runner.apply(&dialog, nullptr, opt, false);
    m.seconds = double(meter.elapsedNs()) / 1e9;
    m.longestPause = meter.longestSeconds();
    if (stoppedNs >= 0)
        m.stopSeconds = double(meter.elapsedNs() - stoppedNs) / 1e9;
    m.peakMb = double(bench::statusKb("VmHWM:") - before) / 1024.0;
    return m;
}

// Every report of the Reports menu, in the menu's order.
int menu_bench(platform::db::Database& db, const reports::ReportOptions& period, const QString& folder, int rounds,
               double deadline, const std::vector<int>& types, const QString& outPath, const QString& heading)
{
    const struct {
        int type;
        const char* name;
    } menu[] = {{1, "sent by recipient"},
                {2, "sent by date/time"},
                {3, "sent by carrier"},
                {11, "scheduled by recipient"},
                {12, "scheduled by date/time"},
                {13, "scheduled by carrier"},
                {21, "statistics by recipient"},
                {22, "statistics by date/time"},
                {23, "statistics by carrier"},
                {31, "recipient list"},
                {32, "group list"},
                {33, "carrier list"}};
    QFile out(outPath);
    if (!outPath.isEmpty())
        out.open(QIODevice::Append | QIODevice::Text);
    auto say = [&](const QByteArray& line) {
        std::fputs(line.constData(), stdout);
        std::fflush(stdout);
        if (out.isOpen()) {
            out.write(line);
            out.flush();
        }
    };
    say(heading.toUtf8());
    for (const auto& item : menu) {
        if (!types.empty() && std::find(types.begin(), types.end(), item.type) == types.end())
            continue;
        reports::ReportOptions opt = period;
        opt.report_type = item.type;
        opt.all = true;
        const bool carriers = item.type % 10 == 3;
        QString sql = carriers ? QStringLiteral("select tw_name, tw_name as tw_full_name from tw_carriers")
                               : QStringLiteral("select tw_name, tw_full_name from tw_recipients");
        if (item.type == 31)
            sql += QStringLiteral(" where tw_group = false");
        else if (item.type == 32)
            sql += QStringLiteral(" where tw_group = true");
        for (platform::db::Cursor c = db.cursor(sql); !c.eof(); c.moveNext())
            opt.entries.push_back({c.text(QStringLiteral("tw_full_name")), c.text(QStringLiteral("tw_name")), false});
        // The history's one carrier, which sent every row of it, is picked as the directory had it.
        const QString historyCarrier = bench::HistoryShape().carrier;
        if (carriers && std::none_of(opt.entries.begin(), opt.entries.end(), [&](const reports::PickEntry& e) {
                return e.key == historyCarrier;
            }))
            opt.entries.push_back({historyCarrier, historyCarrier, false});
        std::vector<double> secs, pauses, shown, stops, stopShares, peaks;
        int unwritten = 0;  // rounds that neither wrote their file nor were stopped at the deadline
        bool inTime = true;
        for (int r = 0; r < rounds; ++r) {
            const MenuRun m = menu_run(db, opt, QDir(folder).filePath(QStringLiteral("menu_report.txt")), deadline);
            secs.push_back(m.seconds);
            pauses.push_back(m.longestPause);
            shown.push_back(m.progressShown);
            if (m.stopSeconds >= 0) {
                stops.push_back(m.stopSeconds);
                stopShares.push_back(m.stopShare);
            }
            peaks.push_back(m.peakMb);
            // A report stopped at the deadline leaves no file by design (its Stop is judged instead);
            // any other round must have written its file.
            unwritten += m.written || m.stopSeconds >= 0 ? 0 : 1;
            inTime = inTime && progressInTime(m.seconds, m.progressShown);
        }
        const double longest = *std::max_element(pauses.begin(), pauses.end());
        // A Stop ends the report within what a pause may take.
        const double stopTook = stops.empty() ? 0 : *std::max_element(stops.begin(), stops.end());
        QFile::remove(QDir(folder).filePath(QStringLiteral("menu_report.txt")));
        char line[800];
        const bool ok = longest <= 0.2 && inTime && stopTook <= 0.2 && unwritten == 0;
        char notWritten[64] = "";
        if (unwritten > 0)
            std::snprintf(notWritten, sizeof notWritten, " (%d of %d rounds not written)", unwritten, rounds);
        std::snprintf(line, sizeof line,
                      "  %-24s total %s s%s; longest pause %s s (goal: at most 0.2 s); progress shown %s s after "
                      "Apply (goal: within 1 s when it runs longer); %s; peak memory +%s MB",
                      item.name, bench::spread(secs, 2).c_str(), notWritten, bench::spread(pauses).c_str(),
                      bench::spread(shown, 2).c_str(),
                      stops.empty()
                          ? "not stopped"
                          : ("stopped at the deadline at " + bench::spread(stopShares, 2)
                             + " of its progress, Stop took " + bench::spread(stops) + " s (goal: at most 0.2 s)")
                                .c_str(),
                      bench::spread(peaks, 0).c_str());
        bench::judge(ok, "%s", line);
        if (out.isOpen()) {
            out.write(line);
            out.write(ok ? ": within\n" : ": OVER\n");
            out.flush();
        }
    }
    const int rc = bench::verdict("reports of the menu");
    if (out.isOpen())
        out.write(rc == 0 ? "reports of the menu: within\n" : "reports of the menu: OVER\n");
    return rc;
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
    bool menu = false;
    bool load = false;
    double deadline = 120;
    std::vector<int> types;
    QString outPath;
    int spacingArg = 0;
    bool totals = false;
    std::vector<const char*> plain;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--menu")
            menu = true;
        else if (a == "--load")
            load = true;
        else if (a == "--deadline" && i + 1 < argc)
            deadline = std::atof(argv[++i]);
        else if (a == "--types" && i + 1 < argc)
            for (const QByteArray& t : QByteArray(argv[++i]).split(','))
                types.push_back(t.toInt());
        else if (a == "--totals")
            totals = true;
        else if (a == "--spacing" && i + 1 < argc)
            spacingArg = std::atoi(argv[++i]);
        else if (a == "--out" && i + 1 < argc)
            outPath = QString::fromLocal8Bit(argv[++i]);
        else
            plain.push_back(argv[i]);
    }
    const long rows = plain.size() > 0 ? std::atol(plain[0]) : 1000000;
    const int recipients = plain.size() > 1 ? std::atoi(plain[1]) : 1000;
    const int rounds = plain.size() > 2 ? std::max(1, std::atoi(plain[2])) : 3;
    QTemporaryDir dir;
    const int spacing = spacingArg > 0 ? spacingArg : int(std::max(1L, 365L * 86400 / std::max(1L, rows)));
    const QString path = bench::sharedHistory(rows, recipients, spacing);
    if (path.isEmpty())
        return 2;
    auto db = platform::db::Database::open(path);

    // The report over the year the history spans.
    reports::ReportOptions opt;
    opt.end = QDateTime(bench::kSharedNewest.date(), QTime(23, 59, 59));
    opt.start = QDateTime(opt.end.date().addYears(-1).addDays(1), QTime(0, 0));
    if (menu) {
        if (totals)
            opt.level = reports::Level::TotalsOnly;
        std::unique_ptr<bench::BusyLoops> loops;
        if (load)
            loops = std::make_unique<bench::BusyLoops>(8);
        bench::PauseProbe probe;
        const bool bridge = bench::accessibilityBridgeOn();
        char heading[320];
        std::snprintf(heading, sizeof heading,
                      "reports of the menu over a year: %ld history rows, %d recipients, %s, accessibility bridge "
                      "%s, %s; min/median/max of %d rounds\n",
                      rows, recipients, load ? "8 busy loops beside" : "quiet", bridge ? "on" : "off",
                      totals ? "totals only" : "summary", rounds);
        const int rc = menu_bench(*db, opt, dir.path(), rounds, deadline, types, outPath, QString::fromLatin1(heading));
        platform::setPrompter(nullptr);
        return rc;
    }
    reports::ReportOptions byRecipient = opt;
    byRecipient.report_type = 21;
    byRecipient.all = true;
    for (platform::db::Cursor c = db->cursor(QStringLiteral("select tw_name, tw_full_name from tw_recipients"));
         !c.eof(); c.moveNext())
        byRecipient.entries.push_back(
            {c.text(QStringLiteral("tw_full_name")), c.text(QStringLiteral("tw_name")), false});
    opt.report_type = 22;

    // sqlite3 computing the same figures (the report's count of timed rows too) in the fastest
    // form that gives them, on whichever of its two plans is faster on this file: through the
    // date index, or reading the table straight. unixepoch() gives the seconds strftime('%s')
    // gives, as a number and at a fraction of the cost; the LIMIT keeps the inner select whole
    // (SQLite would otherwise merge it into the aggregate and work out each row's time once for
    // every figure that reads it, four times over).
    const QString range = QStringLiteral(
        "tw_sent <> 0 and %3tw_date_time_requested >= '%1' and %3tw_date_time_requested <= '%2'");
    const auto ranged = [&](const char* plan) {
        return range.arg(platform::db::dateToStorage(opt.start), platform::db::dateToStorage(opt.end),
                         QLatin1String(plan));
    };
    const QString aggregate = QStringLiteral(
        "select count(*), sum(tw_error = 0), count(d), min(d), max(d), sum(d) from (select tw_error, "
        "unixepoch(tw_date_time_sent) - unixepoch(tw_date_time_requested) as d from tw_messages where ");
    const QString whole = QStringLiteral(" limit -1)");
    // By recipient with every recipient picked, the report writes one block of figures over the
    // rows of the recipients in the directory: the same single aggregate, over those rows.
    const QString members = QStringLiteral(" and tw_recipient in (select tw_name from tw_recipients) limit -1)");

    // Warm the file cache for both sides alike, then take turns.
    bench::sqlite3Seconds(path, QStringLiteral("select count(*), max(tw_message) from tw_messages"));
    std::vector<double> ours[2], index[2], scan[2], pause[2], shown[2];
    bool inTime[2] = {true, true};
    const QString reportPath = dir.filePath(QStringLiteral("report.txt"));
    for (int r = 0; r < rounds; ++r) {
        ours[0].push_back(run_report(*db, opt));
        index[0].push_back(bench::sqlite3Seconds(path, aggregate + ranged("") + whole));
        scan[0].push_back(bench::sqlite3Seconds(path, aggregate + ranged("+") + whole));
        ours[1].push_back(run_report(*db, byRecipient));
        index[1].push_back(bench::sqlite3Seconds(path, aggregate + ranged("") + members));
        scan[1].push_back(bench::sqlite3Seconds(path, aggregate + ranged("+") + members));
        for (int k = 0; k < 2; ++k) {
            const Applied a = longest_pause(*db, k == 0 ? opt : byRecipient, reportPath);
            pause[k].push_back(a.longestPause);
            shown[k].push_back(a.progressShown);
            inTime[k] = inTime[k] && a.written && progressInTime(a.seconds, a.progressShown);
        }
    }

    std::printf("statistics reports over a year: %ld history rows, %d recipients, min/median/max of %d rounds\n", rows,
                recipients, rounds);
    const char* names[2] = {"by date/time:  ", "by recipient:  "};
    for (int k = 0; k < 2; ++k) {
        // Each round against sqlite3's faster plan of the same round.
        std::vector<double> best, ratio;
        for (int r = 0; r < rounds; ++r) {
            best.push_back(std::min(index[k][size_t(r)], scan[k][size_t(r)]));
            ratio.push_back(ours[k][size_t(r)] / best.back());
        }
        const double longest = *std::max_element(pause[k].begin(), pause[k].end());
        bench::judge(bench::median(ratio) <= 1.5 && longest <= 0.2 && inTime[k],
                     "  %s report %s s, sqlite3 %s s (through the date index %s s, reading the table %s s), ratio %s "
                     "(goal: at most 1.5); pauses %s s (goal: at most 0.2 s); progress window shown %s s after Apply "
                     "(goal: within 1 s when it runs longer)",
                     names[k], bench::spread(ours[k]).c_str(), bench::spread(best).c_str(),
                     bench::spread(index[k]).c_str(), bench::spread(scan[k]).c_str(), bench::spread(ratio, 2).c_str(),
                     bench::spread(pause[k]).c_str(), bench::spread(shown[k]).c_str());
    }
    platform::setPrompter(nullptr);
    return bench::verdict("statistics reports");
}
