// The history window's Clipboard and Print over a large history (the shared one of
// bench/support/shared_history.h, 10,000 recipients all in the directory), clicked as a user clicks
// them (offscreen), each round in turn.
//   - Clipboard, against Debian's sqlite3 writing the same text (the same columns cut to the same
//     widths, in the window's order, dates in a fixed form) to a file, in the same run. Goals: at
//     most 2 times the sqlite3 figure; and the memory given back after the copy: the resident size
//     afterwards at most the window at rest plus the text the clipboard holds (UTF-8) plus 100 MB.
//   - Print, to a PDF file in place of the printer the dialog picks. Goal: the peak resident size
//     meanwhile at most 100 MB above the window at rest (the pages go to the file as they are
//     drawn, the history is never held).
// For both: the window responsive meanwhile (longest pause of the event loop at most 0.2 s) and
// the progress window up within 1 s of the click. Then each once more, its progress window's Stop
// clicked as soon as it shows: the work ends within 0.2 s of it, and a copy stopped leaves the
// clipboard as it was.
//
//   bench_history_clipboard [history rows, default 1000000] [rounds, default 3] [--load]
//                           [--only clipboard|print|sort] [--sort Requested|Sent|Status|To|From|Message]
//
// --sort clicks that column's header first (ascending), as a user sorts the list, and times the
// click (to the first rows in the new order, the longest pause meanwhile); the sqlite3 figure
// then sorts the same way. Only the requested time has an index: every other order is read by
// sorting the whole history (the message text is the heaviest).
// --only sort times, each round, in an order --sort names (one no index gives: Message): the header's
// click stopped as soon as its progress window shows (the list as it was after it), the click
// again to its first rows, a Find of a row nine tenths down the order (its requested time), then
// ten pages of rows before it read as the list is scrolled up to them and ten pages after those
// held read as it is scrolled down: each page's time is a pause of the window.
// --load runs 8 busy loops of its own beside the copies. $TWP_BENCH_PAUSE_PROBE=<ms> writes the
// window thread's stack whenever a pause passes that many milliseconds
// (bench/support/pause_probe.h). With the screen readers' bridge on (see bench/history_window.cpp
// for how) the figures say so. The load average is printed.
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
#include "twp/core/compose_model.h"
#include "twp/core/sort_proxy.h"
#include "twp/core/table_model.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/schema/create_database.h"
#include "twp/views/ui/frm_find.h"
#include "twp/views/ui/message_view.h"
#include "twp/views/ui/print_target.h"
#include "twp/views/sort_orders.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPdfWriter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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

// Watches for the progress window of the work the window runs: when it first shows, and (asked
// to) clicks its Stop then.
class ProgressWatch {
public:
    explicit ProgressWatch(bool stop) : m_stop(stop)
    {
        m_clock.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }
    double shownSeconds() const { return m_shownNs < 0 ? -1 : double(m_shownNs) / 1e9; }
    double stoppedSeconds() const { return m_stoppedNs < 0 ? -1 : double(m_stoppedNs) / 1e9; }
    qint64 elapsedNs() const { return m_clock.nsecsElapsed(); }

private:
    void look()
    {
        if (m_shownNs >= 0)
            return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(top);
            if (!dialog || dialog->objectName() != QLatin1String("work_progress") || !dialog->isVisible())
                continue;
            m_shownNs = m_clock.nsecsElapsed();
            if (m_stop) {
                for (QPushButton* b : dialog->findChildren<QPushButton*>())
                    if (b->text().contains(QLatin1String("Stop"))) {
                        b->click();
                        m_stoppedNs = m_clock.nsecsElapsed();
                    }
            }
            return;
        }
    }

    bool m_stop;
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_shownNs = -1;
    qint64 m_stoppedNs = -1;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<const char*> args;
    bool load = false;
    bool doClipboard = true;
    bool doPrint = true;
    bool doSort = false;
    QString sortWord = QStringLiteral("Requested");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--load") == 0) {
            load = true;
        } else if (std::strcmp(argv[i], "--sort") == 0 && i + 1 < argc) {
            sortWord = QString::fromLatin1(argv[++i]);
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            ++i;
            doClipboard = std::strcmp(argv[i], "clipboard") == 0;
            doPrint = std::strcmp(argv[i], "print") == 0;
            doSort = std::strcmp(argv[i], "sort") == 0;
        } else {
            args.push_back(argv[i]);
        }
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

    // The order asked for, clicked on its header as a user clicks it.
    const std::optional<views::NamedOrder> order = views::find_sort_order(
        views::ViewKind::History, QStringLiteral("SortBy%1Ascending").arg(sortWord));
    if (!order) {
        std::fprintf(stderr, "no such order: %s\n", qPrintable(sortWord));
        return 2;
    }
    double sortSeconds = 0;
    double sortPause = 0;
    if (sortWord != QLatin1String("Requested") && !doSort) {
        PauseMeter meter;
        QElapsedTimer t;
        t.start();
        w->header_clicked(order->header_column);
        settle();
        sortSeconds = double(t.nsecsElapsed()) / 1e9;
        sortPause = meter.longestSeconds();
    }
    // The window's order in SQLite's terms (the keys' columns as the text below makes them).
    const auto keySql = [](int column) -> QString {
        switch (column) {
        case views::kHistRequested:
        case views::kHistRequestedFloat: return QStringLiteral("m.tw_date_time_requested");
        case views::kHistSent:
        case views::kHistSentFloat: return QStringLiteral("m.tw_date_time_sent");
        case views::kHistStatus:
            return QStringLiteral("(CASE WHEN m.tw_sent <> 0 AND m.tw_error <> 0 THEN 'Failed' WHEN m.tw_sent <> 0 "
                                  "THEN 'Successful' WHEN m.tw_scheduled <> 0 THEN 'Pending' ELSE 'Scheduled' END) "
                                  "COLLATE NOCASE");
        case views::kHistTo:
            return QStringLiteral("(COALESCE((SELECT r.tw_full_name FROM tw_recipients r WHERE r.tw_name = "
                                  "m.tw_recipient LIMIT 1), m.tw_recipient, '') || CASE WHEN trim(COALESCE(m.tw_pin, "
                                  "'')) <> '' THEN ':' || m.tw_pin ELSE '' END) COLLATE NOCASE");
        case views::kHistFrom: return QStringLiteral("COALESCE(m.tw_from, '') COLLATE NOCASE");
        case views::kHistMessage: return QStringLiteral("m.tw_message COLLATE NOCASE");
        default: return QStringLiteral("m.tw_message_id");
        }
    };
    // (By the requested time, the figure of earlier runs: the keys after the first two decide
    // next to nothing there.)
    QStringList orderBy;
    if (sortWord == QLatin1String("Requested"))
        orderBy << QStringLiteral("m.tw_date_time_requested") << QStringLiteral("m.tw_date_time_sent");
    else
        for (const core::SortKey& k : order->keys)
            orderBy << keySql(k.column)
                    + (k.order == Qt::AscendingOrder ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    orderBy << QStringLiteral("m.tw_message_id");
    // The same text from sqlite3: the five cut columns and the message, in the window's order.
    const QString sql =
        QStringLiteral(
            "SELECT printf('%-20.20s %-20.20s %-10.10s %-40.40s %-40.40s %s', "
            "strftime('%m/%d/%Y %H:%M:%S', m.tw_date_time_requested), strftime('%m/%d/%Y %H:%M:%S', m.tw_date_time_sent), "
            "CASE WHEN m.tw_sent <> 0 AND m.tw_error <> 0 THEN 'Failed' WHEN m.tw_sent <> 0 THEN 'Successful' "
            "WHEN m.tw_scheduled <> 0 THEN 'Pending' ELSE 'Scheduled' END, "
            "COALESCE((SELECT r.tw_full_name FROM tw_recipients r WHERE r.tw_name = m.tw_recipient LIMIT 1), m.tw_recipient, '') "
            "|| CASE WHEN trim(COALESCE(m.tw_pin, '')) <> '' THEN ':' || m.tw_pin ELSE '' END, COALESCE(m.tw_from, ''), "
            "m.tw_message) FROM tw_messages m ORDER BY ")
        + orderBy.join(QStringLiteral(", "));
    const QString out = dir.filePath(QStringLiteral("sqlite3.txt"));
    bench::sqlite3Seconds(path, QStringLiteral("SELECT count(*), max(tw_message) FROM tw_messages"));  // cache warm

    std::unique_ptr<bench::BusyLoops> loops;
    if (load)
        loops = std::make_unique<bench::BusyLoops>(8);
    bench::PauseProbe probe;
    bool copied = false;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] { copied = true; });
    const QString pdf = dir.filePath(QStringLiteral("history.pdf"));
    views::set_printer_chooser([&](QWidget*) { return std::make_unique<QPdfWriter>(pdf); });
    std::vector<double> ours, sqlite, ratio, pause, shown, restMb, peakMb, afterMb, textMb;
    std::vector<double> printed, printPause, printShown, printAboveMb, pdfMb;
    // One click of the window's button, with the events turning as a user's would until the window
    // takes commands again (the work runs inside the click, letting events through as it goes).
    struct Click {
        double seconds = 0;
        double pause = 0;
        double shown = -1;  // the progress window up, after the click
        double stopped = -1;  // Stop clicked, after the click
    };
    const auto click = [&](QPushButton* button, bool stop) {
        Click c;
        PauseMeter meter;
        ProgressWatch watch(stop);
        button->click();
        c.seconds = double(watch.elapsedNs()) / 1e9;
        c.pause = meter.longestSeconds();
        c.shown = watch.shownSeconds();
        c.stopped = watch.stoppedSeconds();
        return c;
    };
    // --only sort: the header's click stopped and let run, a Find far down, pages up and down.
    std::vector<double> sortClick, sortClickPause, sortShown, sortStopAfter, sortStopPause, farFind, farFindPause,
        upPages, downPages;
    bool stopKept = true;
    bool farFound = true;
    int ordersRead = 0;
    const auto shownIds = [&] {
        QStringList ids;
        for (int r = 0; r < std::min(5, w->proxy()->rowCount()); ++r)
            ids << w->proxy()->index(r, 0).data().toString();
        return ids;
    };
    const auto clickSort = [&](int column, bool stop) {
        Click c;
        PauseMeter meter;
        ProgressWatch watch(stop);
        w->header_clicked(column);
        c.seconds = double(watch.elapsedNs()) / 1e9;
        c.pause = meter.longestSeconds();
        c.shown = watch.shownSeconds();
        c.stopped = watch.stoppedSeconds();
        return c;
    };
    // The requested time of the row nine tenths down (the message order is the requested time's
    // where the texts are alike), as the list shows it.
    const QString farText = [&] {
        const QVariant at = core::global_db().scalar(
            QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%S', tw_date_time_requested) FROM tw_messages ORDER BY "
                           "tw_date_time_requested LIMIT 1 OFFSET %1")
                .arg(rows * 9 / 10));
        return w->model()->shown(views::kHistRequested, at).toString();
    }();
    for (int r = 0; doSort && r < rounds; ++r) {
        if (w->model()->sort_keys()
            != views::find_sort_order(views::ViewKind::History, QStringLiteral("SortByRequestedAscending"))->keys) {
            w->header_clicked(views::kHistRequested);
            settle();
        }
        const QStringList before = shownIds();
        const QString storedBefore = core::get_setting_text(QStringLiteral("display"),
                                                            QStringLiteral("list_sort_order"));
        const Click stopped = clickSort(order->header_column, true);
        settle();
        stopKept = stopKept && shownIds() == before
            && core::get_setting_text(QStringLiteral("display"), QStringLiteral("list_sort_order")) == storedBefore;
        sortStopAfter.push_back(stopped.stopped >= 0 ? stopped.seconds - stopped.stopped : -1.0);
        sortStopPause.push_back(stopped.pause);
        const Click c = clickSort(order->header_column, false);
        settle();
        sortClick.push_back(c.seconds);
        sortClickPause.push_back(c.pause);
        sortShown.push_back(c.shown);
        const int readBefore = w->model()->orders_read();
        // Find Next from no row selected, for the far row's time.
        w->Status_Grid->clearSelection();
        w->btnFind->click();
        views::frmFind* f = views::frmFind::current();
        if (!f) {
            farFound = false;
            break;
        }
        f->txtFind->setText(farText);
        {
            PauseMeter meter;
            QElapsedTimer t;
            t.start();
            f->btnFindNext->click();
            farFind.push_back(double(t.nsecsElapsed()) / 1e9);
            farFindPause.push_back(meter.longestSeconds());
        }
        farFound = farFound && !w->Status_Grid->selectionModel()->selectedRows().isEmpty();
        f->close();
        settle();
        for (int page = 0; page < 10 && w->model()->can_fetch_earlier(); ++page) {
            QElapsedTimer t;
            t.start();
            w->model()->fetch_earlier(256);
            upPages.push_back(double(t.nsecsElapsed()) / 1e9);
        }
        for (int page = 0; page < 10 && w->proxy()->canFetchMore({}); ++page) {
            QElapsedTimer t;
            t.start();
            w->proxy()->fetchMore({});
            downPages.push_back(double(t.nsecsElapsed()) / 1e9);
        }
        ordersRead += w->model()->orders_read() - readBefore;
        settle();
    }
    for (int r = 0; r < rounds; ++r) {
        if (doClipboard) {
            sqlite.push_back(sqlite3ToFile(path, sql, out));
            QFile::remove(out);

            QGuiApplication::clipboard()->clear();
            settle();
            const long restKb = bench::statusKb("VmRSS:");
            bench::resetPeak();
            copied = false;
            const Click c = click(w->btnClipboard, false);
            while (!copied)
                QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            ours.push_back(c.seconds);
            pause.push_back(c.pause);
            shown.push_back(c.shown);
            settle();
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            const qsizetype bytes = data ? data->data(QStringLiteral("text/plain")).size() : 0;
            restMb.push_back(restKb / 1024.0);
            peakMb.push_back(bench::statusKb("VmHWM:") / 1024.0);
            afterMb.push_back(bench::statusKb("VmRSS:") / 1024.0);
            textMb.push_back(double(bytes) / (1 << 20));
            ratio.push_back(ours.back() / sqlite.back());
            QGuiApplication::clipboard()->clear();
        }
        if (doPrint) {
            QFile::remove(pdf);
            settle();
            const long restKb = bench::statusKb("VmRSS:");
            bench::resetPeak();
            const Click c = click(w->btnPrint, false);
            printAboveMb.push_back((bench::statusKb("VmHWM:") - restKb) / 1024.0);
            printed.push_back(c.seconds);
            printPause.push_back(c.pause);
            printShown.push_back(c.shown);
            pdfMb.push_back(double(QFileInfo(pdf).size()) / (1 << 20));
            QFile::remove(pdf);
        }
    }
    // Stopped as soon as the progress window shows.
    Click clipStop, printStop;
    bool clipboardKept = true;
    if (doClipboard) {
        settle();
        copied = false;
        clipStop = click(w->btnClipboard, true);
        settle();
        clipboardKept = !copied;
    }
    if (doPrint) {
        settle();
        printStop = click(w->btnPrint, true);
        QFile::remove(pdf);
    }
    loops.reset();
    views::set_printer_chooser(nullptr);
    double loadAverage = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &loadAverage) != 1)
            loadAverage = 0;
        std::fclose(f);
    }
    const auto largest = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    const auto upInTime = [](const std::vector<double>& v) {
        return std::all_of(v.begin(), v.end(), [](double s) { return s >= 0 && s <= 1.0; });
    };
    const auto stopWithin = [](const Click& c) { return c.stopped >= 0 && c.seconds - c.stopped <= 0.2; };
    std::printf("history Clipboard and Print: %ld rows, %s, accessibility bridge %s, min/median/max of %d rounds, "
                "load average %.1f at the end\n",
                rows, load ? "8 busy loops beside" : "no load of its own",
                bench::accessibilityBridgeOn() ? "on" : "off", rounds, loadAverage);
    if (sortWord != QLatin1String("Requested") && !doSort)
        bench::judge(sortPause <= 0.2,
                     "  sorted by %s: the header's click to the first rows %.3f s, longest pause %.3f s (goal: at "
                     "most 0.2 s)",
                     qPrintable(sortWord), sortSeconds, sortPause);
    if (doClipboard) {
        const double kept = bench::median(afterMb) - bench::median(restMb) - bench::median(textMb);
        bench::judge(bench::median(ratio) <= 2.0 && largest(pause) <= 0.2 && upInTime(shown),
                     "  Clipboard: copy %s s, sqlite3 writing the text %s s, ratio %s (goal: at most 2); pauses %s s "
                     "(goal: at most 0.2 s); progress window up after %s s (goal: at most 1 s)",
                     bench::spread(ours).c_str(), bench::spread(sqlite).c_str(), bench::spread(ratio, 2).c_str(),
                     bench::spread(pause).c_str(), bench::spread(shown).c_str());
        bench::judge(kept <= 100,
                     "    memory: at rest %s MB, peak %s MB, after the copy %s MB, the clipboard's text %s MB; kept "
                     "beyond the text %.0f MB (goal: at most 100)",
                     bench::spread(restMb, 0).c_str(), bench::spread(peakMb, 0).c_str(),
                     bench::spread(afterMb, 0).c_str(), bench::spread(textMb, 0).c_str(), kept);
        bench::judge(stopWithin(clipStop) && clipboardKept && clipStop.pause <= 0.2,
                     "    Stop at %.3f s: ended %.3f s later (goal: at most 0.2 s), clipboard %s; longest pause %.3f s",
                     clipStop.stopped, clipStop.stopped >= 0 ? clipStop.seconds - clipStop.stopped : -1.0,
                     clipboardKept ? "as it was" : "CHANGED", clipStop.pause);
    }
    if (doPrint) {
        bench::judge(largest(printPause) <= 0.2 && largest(printAboveMb) <= 100 && upInTime(printShown)
                         && !pdfMb.empty() && *std::min_element(pdfMb.begin(), pdfMb.end()) > 0,
                     "  Print to a PDF file: %s s, %s MB of PDF; pauses %s s (goal: at most 0.2 s); progress window "
                     "up after %s s (goal: at most 1 s); peak memory above the window at rest %s MB (goal: at most "
                     "100)",
                     bench::spread(printed).c_str(), bench::spread(pdfMb, 1).c_str(), bench::spread(printPause).c_str(),
                     bench::spread(printShown).c_str(), bench::spread(printAboveMb, 0).c_str());
        bench::judge(stopWithin(printStop) && printStop.pause <= 0.2,
                     "    Stop at %.3f s: ended %.3f s later (goal: at most 0.2 s); longest pause %.3f s",
                     printStop.stopped, printStop.stopped >= 0 ? printStop.seconds - printStop.stopped : -1.0,
                     printStop.pause);
    }
    if (doSort) {
        bench::judge(largest(sortClickPause) <= 0.2 && upInTime(sortShown),
                     "  sorted by %s: the header's click %s s, pauses %s s (goal: at most 0.2 s), progress window up "
                     "after %s s (goal: at most 1 s)",
                     qPrintable(sortWord), bench::spread(sortClick).c_str(), bench::spread(sortClickPause).c_str(),
                     bench::spread(sortShown).c_str());
        bench::judge(
            largest(sortStopPause) <= 0.2 && stopKept
                && std::all_of(sortStopAfter.begin(), sortStopAfter.end(), [](double s) { return s >= 0 && s <= 0.2; }),
            "    Stop: ended %s s after it (goal: at most 0.2 s), pauses %s s (goal: at most 0.2 s), the list %s",
            bench::spread(sortStopAfter).c_str(), bench::spread(sortStopPause).c_str(),
            stopKept ? "as it was" : "CHANGED");
        bench::judge(farFound && largest(farFindPause) <= 0.2,
                     "    Find of the row nine tenths down (%s): %s s, pauses %s s (goal: at most 0.2 s), %s",
                     qPrintable(farText), bench::spread(farFind).c_str(), bench::spread(farFindPause).c_str(),
                     farFound ? "found" : "NOT FOUND");
        bench::judge(largest(upPages) <= 0.2 && largest(downPages) <= 0.2,
                     "    pages read scrolling up from it %s s, down %s s (each a pause; goal: at most 0.2 s); orders "
                     "read after the click %d",
                     bench::spread(upPages).c_str(), bench::spread(downPages).c_str(), ordersRead);
    }
    delete w;
    core::reset_state();
    platform::setPrompter(nullptr);
    return bench::verdict("history Clipboard and Print");
}
