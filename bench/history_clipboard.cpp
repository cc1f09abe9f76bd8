// The history window's Clipboard over a large history (the shared one of
// bench/support/shared_history.h, 10,000 recipients all in the directory), clicked as a user clicks
// it (offscreen), against Debian's sqlite3 writing the same text (the same columns cut to the same
// widths, in the window's order, dates in a fixed form) to a file, in the same run. Goals: at most
// 2 times the sqlite3 figure; the window responsive meanwhile (longest pause of the event loop at
// most 0.2 s); and the memory given back after the copy: the resident size afterwards at most the
// window at rest plus the text the clipboard holds (UTF-8) plus 100 MB.
//
//   bench_history_clipboard [history rows, default 1000000] [rounds, default 3] [--load]
//
// --load runs 8 busy loops of its own beside the copies. $TWP_BENCH_PAUSE_PROBE=<ms> writes the
// window thread's stack whenever a pause passes that many milliseconds
// (bench/support/pause_probe.h).
#include "bench/support/client_bench.h"
#include "bench/support/pause_meter.h"
#include "bench/support/pause_probe.h"
#include "bench/support/process_memory.h"
#include "bench/support/shared_history.h"
#include "bench/support/timing.h"
#include "platform/db/database.h"
#include "platform/seams/prompt.h"
#include "twp/core/compose_model.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/schema/create_database.h"
#include "twp/views/ui/message_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class Answering : public platform::Prompter {
public:
    platform::Answer ask(const platform::PromptRequest&) override { return platform::Answer::Ok; }
};

void settle()
{
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

// Seconds sqlite3 takes to write the result of sql to a file (not through this process).
double sqlite3ToFile(const QString& db, const QString& sql, const QString& out)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(out);
    p.start(QStringLiteral("sqlite3"), {db, sql});
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<const char*> args;
    bool load = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--load") == 0)
            load = true;
        else
            args.push_back(argv[i]);
    }
    const long rows = args.size() > 0 ? std::max(1L, atol(args[0])) : 1000000L;
    const int rounds = args.size() > 1 ? std::max(1, atoi(args[1])) : 3;
    if (QFileInfo::exists(QStringLiteral("/tmp/twp-history-%1-10000-3.mdb.building").arg(rows))) {
        std::fprintf(stderr, "the shared history of %ld rows is still being written: run again when it is done\n",
                     rows);
        return 2;
    }
    const QString path = bench::sharedHistory(rows, 10000, 3);
    if (path.isEmpty())
        return 2;
    QTemporaryDir dir;
    schema::CreateNewUserDatabase(dir.filePath(QStringLiteral("user.mdb")));

    Answering answering;
    platform::setPrompter(&answering);
    core::reset_state();
    core::settings_store().clear();
    core::state().global_db = platform::db::Database::open(path);
    core::state().user_db = platform::db::Database::open(dir.filePath(QStringLiteral("user.mdb")));
    core::state().global_db_folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    core::state().startup_mark = 1000000;
    core::load_settings({core::global_db(), &core::user_db()});

    QWidget owner;
    owner.setObjectName(QStringLiteral("send_form"));
    core::ComposeModel compose;
    const core::WindowParams params;
    auto* w = new views::log_form(core::WindowContext{params, &owner, &compose});
    w->show();
    QApplication::setActiveWindow(w);
    (void)QTest::qWaitForWindowExposed(w);
    settle();

    // The same text from sqlite3: the five cut columns and the message, in the window's order.
    const QString sql = QStringLiteral(
        "SELECT printf('%-20.20s %-20.20s %-10.10s %-40.40s %-40.40s %s', "
        "strftime('%m/%d/%Y %H:%M:%S', m.tw_date_time_requested), strftime('%m/%d/%Y %H:%M:%S', m.tw_date_time_sent), "
        "CASE WHEN m.tw_sent <> 0 AND m.tw_error <> 0 THEN 'Failed' WHEN m.tw_sent <> 0 THEN 'Successful' "
        "WHEN m.tw_scheduled <> 0 THEN 'Pending' ELSE 'Scheduled' END, "
        "COALESCE((SELECT r.tw_full_name FROM tw_recipients r WHERE r.tw_name = m.tw_recipient LIMIT 1), m.tw_recipient, '') "
        "|| CASE WHEN trim(COALESCE(m.tw_pin, '')) <> '' THEN ':' || m.tw_pin ELSE '' END, COALESCE(m.tw_from, ''), "
        "m.tw_message) FROM tw_messages m ORDER BY m.tw_date_time_requested, m.tw_date_time_sent, m.tw_message_id");
    const QString out = dir.filePath(QStringLiteral("sqlite3.txt"));
    bench::sqlite3Seconds(path, QStringLiteral("SELECT count(*), max(tw_message) FROM tw_messages"));  // cache warm

    std::unique_ptr<bench::BusyLoops> loops;
    if (load)
        loops = std::make_unique<bench::BusyLoops>(8);
    bench::PauseProbe probe;
    bool copied = false;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] { copied = true; });
    std::vector<double> ours, sqlite, ratio, pause, restMb, peakMb, afterMb, textMb;
    for (int r = 0; r < rounds; ++r) {
        sqlite.push_back(sqlite3ToFile(path, sql, out));
        QFile::remove(out);

        QGuiApplication::clipboard()->clear();
        settle();
        const long restKb = bench::statusKb("VmRSS:");
        bench::resetPeak();
        copied = false;
        PauseMeter meter;
        w->btnClipboard->click();
        while (!copied)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        ours.push_back(double(meter.elapsedNs()) / 1e9);
        pause.push_back(meter.longestSeconds());
        settle();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        const qsizetype bytes = data ? data->data(QStringLiteral("text/plain")).size() : 0;
        restMb.push_back(restKb / 1024.0);
        peakMb.push_back(bench::statusKb("VmHWM:") / 1024.0);
        afterMb.push_back(bench::statusKb("VmRSS:") / 1024.0);
        textMb.push_back(double(bytes) / (1 << 20));
        ratio.push_back(ours.back() / sqlite.back());
    }
    loops.reset();
    const double kept = bench::median(afterMb) - bench::median(restMb) - bench::median(textMb);
    const bool within = bench::median(ratio) <= 2.0 && *std::max_element(pause.begin(), pause.end()) <= 0.2
        && kept <= 100;
    std::printf("history Clipboard: %ld rows, %s, min/median/max of %d rounds\n", rows,
                load ? "8 busy loops beside" : "no load of its own", rounds);
    std::printf(
        "  copy %s s, sqlite3 writing the text %s s, ratio %s (goal: at most 2); pauses %s s (goal: at most 0.2 s)\n",
        bench::spread(ours).c_str(), bench::spread(sqlite).c_str(), bench::spread(ratio, 2).c_str(),
        bench::spread(pause).c_str());
    std::printf("  memory: at rest %s MB, peak %s MB, after the copy %s MB, the clipboard's text %s MB; kept beyond "
                "the text %.0f MB (goal: at most 100)\n",
                bench::spread(restMb, 0).c_str(), bench::spread(peakMb, 0).c_str(), bench::spread(afterMb, 0).c_str(),
                bench::spread(textMb, 0).c_str(), kept);
    std::printf("history Clipboard: %s\n", within ? "within" : "OVER");
    delete w;
    core::reset_state();
    platform::setPrompter(nullptr);
    return within ? 0 : 1;
}
