// The message history window over a million rows whose 10,000 recipients are all in the directory,
// driven as a user drives it (offscreen): the window opened as its menu item opens it, then its
// own buttons.
//   - Find Next for a text no row holds, from the Find window, to its "No Match" message, against
//     Debian's sqlite3 running the query the window needs on the same file: the cells the text
//     can be in, made from the same fields (the recipient's full name joined from the directory),
//     tested for it. Goal: at most 1.5 times the sqlite3 figure, and the window responsive
//     meanwhile.
//   - Clipboard: the whole history as text on the clipboard. Goal: the process's peak memory
//     meanwhile at most 1.5 times the window at rest plus the text itself (the bytes the clipboard
//     holds), and the window responsive meanwhile.
//   - Print: the whole history to a PDF writer in place of the printer the dialog picks. Goal: the
//     window responsive meanwhile.
//   - Find Next from the top for a text only the newest row holds (the last row of the list's
//     order), with an accessible object made for every cell the list takes in, as a screen
//     reader's bridge makes them: the row found, current and in sight; goals: the window
//     responsive, and the process's peak memory meanwhile less than 100 MB above the open window's.
// Both Finds run three times (min/median/max), each in a window just opened; the openings are
// timed too, to the first rows in the list, which then has a current row and none selected.
// Responsive: the longest time the event loop went without running a 10 ms timer while the work
// ran; goal at most 0.2 s.
//
//   bench_history_window [history rows, default 1000000] [recipients, default 10000]
//
// With the screen readers' bridge on the windows' accessibility events go to it as well; the
// figures say whether it was on. The bridge needs a display, a session bus whose accessibility
// bus is already up (Qt's bridge joins one there, it does not start it), QT_QPA_PLATFORM=xcb and
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1:
//   xvfb-run -a dbus-run-session -- sh -c 'dbus-send --session --dest=org.a11y.Bus /org/a11y/bus
//     org.a11y.Bus.GetAddress && QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 bench_history_window'
//   (one line)
// $TWP_BENCH_HISTORY_DB names a database file to fill once and use again in later runs (a history
// of ten million rows takes minutes to write); $TWP_BENCH_FIND_ONLY=1 leaves out Clipboard and
// Print.
#include "bench/support/goals.h"
#include "bench/support/history_fill.h"
#include "bench/support/pause_meter.h"
#include "bench/support/process_memory.h"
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

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr double kFindRatio = 1.5;
constexpr double kFarFindMemoryMb = 100;
constexpr double kMemoryRatio = 1.5;
constexpr double kLongestPauseS = 0.2;

// Answers every message box at once and notes it.
class NotingPrompter : public platform::Prompter {
public:
    platform::Answer ask(const platform::PromptRequest& r) override
    {
        texts << r.text;
        return platform::Answer::Ok;
    }
    QStringList texts;
};

// Runs start(), then events until done() holds; the seconds it took and the longest pause of the
// event loop meanwhile (a 10 ms timer's late ticks; all of it when start() does the work itself).
struct Timed {
    double seconds = -1;
    double longestPause = 0;
};
Timed timed(const std::function<void()>& start, const std::function<bool()>& done, int timeoutMs = 600000)
{
    Timed t;
    PauseMeter meter;
    start();
    while (!done() && meter.elapsedNs() / 1000000 < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    t.seconds = done() ? double(meter.elapsedNs()) / 1e9 : -1;
    t.longestPause = meter.longestSeconds();
    return t;
}

// A screen reader's bridge is told of every row a list takes in and makes the cells' accessible
// objects, which live as long as the list: offscreen there is no bridge, so the bench makes them
// as it would.
void followAsAScreenReader(QTableView* grid)
{
    const auto made = [grid](int first, int last) {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
        if (!table || !table->tableInterface())
            return;
        for (int r = first; r <= last; ++r)
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (QAccessibleInterface* cell = table->tableInterface()->cellAt(r, c))
                    (void)cell->text(QAccessible::Name);
    };
    QObject::connect(grid->model(), &QAbstractItemModel::rowsInserted, grid,
                     [made](const QModelIndex&, int first, int last) { made(first, last); });
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid,
                     [grid, made] { made(0, grid->model()->rowCount() - 1); });
}

double largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long rows = argc > 1 ? std::max(1L, atol(argv[1])) : 1000000L;
    const int recipients = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;

    QTemporaryDir dir;
    const QString kept = qEnvironmentVariable("TWP_BENCH_HISTORY_DB");
    const bool findOnly = qEnvironmentVariable("TWP_BENCH_FIND_ONLY") == QLatin1String("1");
    const QString path = kept.isEmpty() ? dir.filePath(QStringLiteral("twp.mdb")) : kept;
    schema::CreateNewUserDatabase(dir.filePath(QStringLiteral("user.mdb")));
    // The newest row alone holds the far text: it is marked apart from the fill's text.
    const QString farText = QStringLiteral("needle far down");
    if (!QFile::exists(path) || bench::historyRows(path) + 1 != rows) {
        QFile::remove(path);
        schema::CreateNewGlobalDatabase(path);
        bench::HistoryShape h;
        h.rows = rows;
        h.recipients = recipients;
        h.newest = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
        bench::fillHistory(path, h);
        bench::fillDirectory(path, recipients);
        auto db = platform::db::Database::open(path);
        db->execute(QStringLiteral("UPDATE tw_messages SET tw_message = ? WHERE tw_message_id = "
                                   "(SELECT MAX(tw_message_id) FROM tw_messages)"),
                    {farText});
    }

    NotingPrompter prompter;
    platform::setPrompter(&prompter);
    core::reset_state();
    core::settings_store().clear();
    core::state().global_db = platform::db::Database::open(path);
    core::state().user_db = platform::db::Database::open(dir.filePath(QStringLiteral("user.mdb")));
    core::state().global_db_folder = dir.path() + QLatin1Char('/');
    core::state().startup_mark = 1000000;
    core::load_settings({core::global_db(), &core::user_db()});

    QWidget owner;
    owner.setObjectName(QStringLiteral("send_form"));
    core::ComposeModel compose;
    const core::WindowParams params;
    views::log_form* w = nullptr;
    // Each opening: the seconds from the menu's press to the first rows in the list, and whether a
    // row is then current (what a screen reader is told of) with none selected.
    std::vector<double> openSeconds;
    bool openTold = true;
    const auto openWindow = [&] {
        delete w;
        QElapsedTimer opening;
        opening.start();
        w = new views::log_form(core::WindowContext{params, &owner, &compose});
        followAsAScreenReader(w->Status_Grid);
        w->show();
        QApplication::setActiveWindow(w);
        (void)QTest::qWaitForWindowExposed(w);
        while (w->Status_Grid->model()->rowCount() == 0 && opening.elapsed() < 600000)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        openSeconds.push_back(double(opening.nsecsElapsed()) / 1e9);
        openTold = openTold && w->Status_Grid->currentIndex().isValid()
            && !w->Status_Grid->selectionModel()->hasSelection();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
    };
    const auto openFind = [&](const QString& text) -> views::frmFind* {
        w->btnFind->click();
        views::frmFind* f = views::frmFind::current();
        if (f) {
            (void)QTest::qWaitForWindowActive(f);
            f->txtFind->setText(text);
        }
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return f;
    };

    // Find Next for a text that is nowhere, three times.
    const QString needle = QStringLiteral("no row holds this");
    std::vector<double> findSeconds, findPause;
    Timed find;
    for (int round = 0; round < 3; ++round) {
        openWindow();
        views::frmFind* f = openFind(needle);
        if (!f) {
            std::printf("history window: no Find window\n");
            return 2;
        }
        prompter.texts.clear();
        find = timed([&] { f->btnFindNext->click(); }, [&] { return !prompter.texts.isEmpty(); });
        if (prompter.texts != QStringList{QStringLiteral("Not matches found")}) {
            std::printf("history window: Find ended with %s\n", qPrintable(prompter.texts.join(QStringLiteral(" | "))));
            return 2;
        }
        findSeconds.push_back(find.seconds);
        findPause.push_back(find.longestPause);
        f->close();
    }
    find.seconds = bench::median(findSeconds);
    find.longestPause = largest(findPause);

    // Find Next from the top for the newest row's text, three times, each in a window just
    // opened: the peak memory above the window at rest.
    std::vector<double> farSeconds, farPause, farMemory;
    bool farFound = true;
    int farHeld = 0;
    for (int round = 0; round < 3; ++round) {
        openWindow();
        views::frmFind* f = openFind(farText);
        if (!f)
            return 2;
        const long rest = bench::statusKb("VmRSS:");
        bench::resetPeak();
        prompter.texts.clear();
        const Timed far = timed([&] { f->btnFindNext->click(); }, [] { return true; });
        const long peak = bench::statusKb("VmHWM:");
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QModelIndex current = w->Status_Grid->currentIndex();
        const bool inSight = w->Status_Grid->viewport()->rect().contains(w->Status_Grid->visualRect(current));
        const bool found = prompter.texts.isEmpty() && current.isValid() && inSight
            && w->proxy()->index(current.row(), 0).data(core::TableModel::ValueRole).toLongLong()
                == rows  // the fill numbers the rows 1 .. rows
            && QApplication::focusWidget() == f->txtFind;
        if (!found)
            std::printf("  (round %d: row %lld current, in sight %d, focus in Find %d, boxes: %s)\n", round,
                        current.isValid()
                            ? w->proxy()->index(current.row(), 0).data(core::TableModel::ValueRole).toLongLong()
                            : -1LL,
                        int(inSight), int(QApplication::focusWidget() == f->txtFind),
                        qPrintable(prompter.texts.join(QLatin1Char('|'))));
        farFound = farFound && found;
        farHeld = std::max(farHeld, w->model()->count());
        farSeconds.push_back(far.seconds);
        farPause.push_back(far.longestPause);
        farMemory.push_back(double(peak - rest) / 1024.0);
        f->close();
    }
    std::printf("history window: %ld rows, %d recipients in the directory, accessibility bridge %s\n", rows, recipients,
                QAccessible::isActive() ? "active" : "off");
    bench::judge(farFound && largest(farPause) <= kLongestPauseS && largest(farMemory) < kFarFindMemoryMb,
                 "  Find Next from the top to the newest row (min/median/max of three): %s s; longest pause %s s "
                 "(goal: under %.1f s); peak memory above the open window %s MB (goal: under %.0f MB); rows held "
                 "at most %d; found, current, in sight, focus in Find: %s",
                 bench::spread(farSeconds, 3).c_str(), bench::spread(farPause, 3).c_str(), kLongestPauseS,
                 bench::spread(farMemory, 1).c_str(), kFarFindMemoryMb, farHeld, farFound ? "yes" : "NO");
    std::printf("  Opening to its first rows (min/median/max of %zu): %s s; a row current and none selected: %s\n",
                openSeconds.size(), bench::spread(openSeconds, 3).c_str(), openTold ? "yes" : "NO");
    std::fflush(stdout);
    // sqlite3 runs the query the window needs for this text: whether one of the cells the list
    // shows holds it, case folded (LIKE folds A-Z as the search does). The cells are made from
    // the same fields: the status word, and the recipient's full name from the directory (a join)
    // with the pin. The dates are left out, as the search leaves them out for a text with
    // characters no date shows.
    const QString like = QStringLiteral(" LIKE '%") + needle + QStringLiteral("%'");
    const QString scan =
        QStringLiteral(
            "SELECT m.tw_message_id FROM tw_messages m LEFT JOIN tw_recipients r ON r.tw_name = m.tw_recipient WHERE "
            "(CASE WHEN m.tw_sent <> 0 AND m.tw_error <> 0 THEN 'Failed' WHEN m.tw_sent <> 0 THEN 'Successful' "
            "WHEN m.tw_scheduled <> 0 THEN 'Pending' ELSE 'Scheduled' END)%1 OR "
            "(COALESCE(r.tw_full_name, m.tw_recipient, '') || CASE WHEN trim(COALESCE(m.tw_pin, '')) <> '' "
            "THEN ':' || m.tw_pin ELSE '' END)%1 OR COALESCE(m.tw_from, '')%1 OR COALESCE(m.tw_message, '')%1 LIMIT 1")
            .arg(like);
    bench::sqlite3Seconds(path,
                          QStringLiteral("SELECT count(*), max(tw_message) FROM tw_messages"));  // the file cache warm
    std::vector<double> sq;
    for (int i = 0; i < 3; ++i)
        sq.push_back(bench::sqlite3Seconds(path, scan));
    const double sqlite = bench::median(sq);
    // For scale: the same search in the stored fields alone, no cell made and no name looked up.
    const QString plain =
        QStringLiteral(
            "SELECT tw_message_id FROM tw_messages WHERE tw_recipient LIKE '%1' OR tw_pin LIKE '%1' OR tw_from LIKE '%1' "
            "OR tw_message LIKE '%1' LIMIT 1")
            .arg(QLatin1Char('%') + needle + QLatin1Char('%'));
    std::vector<double> pl;
    for (int i = 0; i < 3; ++i)
        pl.push_back(bench::sqlite3Seconds(path, plain));

    const double findRatio = find.seconds / sqlite;
    bench::judge(find.seconds > 0 && findRatio <= kFindRatio && find.longestPause <= kLongestPauseS,
                 "  Find Next without a match (min/median/max of three): %s s, sqlite3 %.3f s, ratio %.2f (goal: at "
                 "most %.1f); longest pause %s s (goal: at most %.1f s)",
                 bench::spread(findSeconds, 3).c_str(), sqlite, findRatio, kFindRatio,
                 bench::spread(findPause, 3).c_str(), kLongestPauseS);
    std::printf("    (sqlite3's plain LIKE scan of the stored fields: %.3f s)\n", bench::median(pl));
    const auto end = [&] {
        delete w;
        core::reset_state();
        platform::setPrompter(nullptr);
        return bench::verdict("history window");
    };
    if (findOnly)
        return end();

    // Clipboard, the window at rest first.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const long restKb = bench::statusKb("VmRSS:");
    bench::resetPeak();
    bool copied = false;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] { copied = true; });
    const Timed clip = timed([&] { w->btnClipboard->click(); }, [&] { return copied; });
    const long peakKb = bench::statusKb("VmHWM:");
    // The text as the clipboard holds it (the bytes the window gave it), not as a QString would.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const qsizetype textBytes = data ? data->data(QStringLiteral("text/plain")).size() : 0;
    const long textKb = long(textBytes / 1024);

    // Print, to a PDF writer in the printer's place; done when the window takes commands again.
    const QString pdf = dir.filePath(QStringLiteral("history.pdf"));
    views::set_printer_chooser([&](QWidget*) { return std::make_unique<QPdfWriter>(pdf); });
    bool printing = false;
    const Timed print = timed(
        [&] {
            printing = true;
            w->btnPrint->click();
            printing = false;
        },
        [&] { return !printing; });
    views::set_printer_chooser(nullptr);
    const qint64 pdfBytes = QFileInfo(pdf).size();

    const double memoryRatio = double(peakKb - textKb) / double(restKb);
    bench::judge(clip.seconds > 0 && textBytes > 0 && memoryRatio <= kMemoryRatio
                     && clip.longestPause <= kLongestPauseS,
                 "  Clipboard: %.3f s, %ld kB of text on the clipboard; at rest %ld kB, peak %ld kB, (peak - text) / "
                 "rest %.2f (goal: at most %.1f); longest pause %.3f s (goal: at most %.1f s)",
                 clip.seconds, textKb, restKb, peakKb, memoryRatio, kMemoryRatio, clip.longestPause, kLongestPauseS);
    bench::judge(print.seconds > 0 && pdfBytes > 0 && print.longestPause <= kLongestPauseS,
                 "  Print: %.3f s, %lld bytes of PDF; longest pause %.3f s (goal: at most %.1f s)", print.seconds,
                 qlonglong(pdfBytes), print.longestPause, kLongestPauseS);
    return end();
}
