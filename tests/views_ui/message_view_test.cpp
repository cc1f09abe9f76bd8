// The message list windows offscreen over the fixture queue: what each shows, header clicks, the
// heartbeat's Refresh, the actions, Details, and the history's Clipboard, Print and Find.
#include "views_fixture.h"

#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/main/reader_tellings.h"
#include "tests/support/lib/system_tools.h"

#include "twp/core/sort_proxy.h"
#include "twp/core/table_model.h"
#include "twp/core/ui/window_procs.h"
#include "twp/mainwin/ui/widget_prompter.h"
#include "twp/views/sort_orders.h"
#include "twp/views/ui/frm_find.h"
#include "twp/views/ui/frm_message_detail.h"
#include "twp/views/ui/message_view.h"
#include "twp/views/ui/print_target.h"

#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QContextMenuEvent>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QAccessible>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTimer>
#include <functional>

using namespace views;
using views_test::ViewsDb;

namespace {

QStringList ids(const message_view* w)
{
    QStringList out;
    for (int r = 0; r < w->proxy()->rowCount(); ++r)
        out << w->proxy()->index(r, 0).data().toString();
    return out;
}

void click_header(message_view* w, int column)
{
    QHeaderView* h = w->Status_Grid->horizontalHeader();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

void click_row(message_view* w, int row, Qt::KeyboardModifiers mods = {})
{
    const QRect r = w->Status_Grid->visualRect(w->proxy()->index(row, 2));
    QTest::mouseClick(w->Status_Grid->viewport(), Qt::LeftButton, mods, r.center());
}

QString stored(const char* key) { return core::get_setting_text("display", key); }

// Rows 100 to 499 of the history, all to bob and sent: each row's message, requested time and
// error are SQL over its number i (by default a minute apart from 2025-01-01, no error).
void add_history_rows(const QString& message, const platform::db::Params& params = {},
                      const QString& requested = "datetime('2025-01-01', '+' || i || ' minutes')",
                      const QString& error = "0")
{
    core::global_db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 499) "
        "INSERT INTO tw_messages (tw_message_id, tw_recipient, tw_pin, tw_message, tw_carrier, "
        "tw_date_time_requested, tw_from, tw_scheduled, tw_sent, tw_error, tw_transaction, tw_priority) "
        "SELECT i, 'bob', '', "
            + message + ", 'PageCo', " + requested + ", 'ops', -1, -1, " + error + ", 2000 + i, 5 FROM n",
        params);
}

QString run_pdftotext(const QString& pdf)
{
    QProcess p;
    p.start(twtest::systemTool("pdftotext"), {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST_F(ViewsDb, QueueViewsOpenWithTheirRowsAndButtons)
{
    struct Case {
        std::function<message_view*()> open;
        QString caption;
        QStringList ids;
        QStringList buttons;
    };
    const Case cases[] = {
        {[&] { return open<sched_form>(); },
         "Scheduled Messages",
         {"1", "7"},
         {"Refresh", "Details", "Cancel", "Edit", "Copy", "Close"}},
        {[&] { return open<pending_form>(); },
         "Pending Messages",
         {"2", "8"},
         {"Refresh", "Details", "Cancel", "Copy", "Close"}},
        {[&] { return open<sent_form>(); }, "Sent Messages", {"3"}, {"Refresh", "Details", "Requeue", "Copy", "Close"}},
        {[&] { return open<bad_form>(); }, "Bad Messages", {"4"}, {"Refresh", "Details", "Requeue", "Copy", "Close"}},
        {[&] { return open<log_form>(); },
         "Message History",
         {"9", "5", "3", "2", "8", "6", "4", "1", "7"},
         {"Print", "Details", "Clipboard", "Requeue", "Copy", "Find", "Close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        message_view* w = c.open();
        EXPECT_EQ(w->windowTitle(), c.caption);
        EXPECT_TRUE(w->windowFlags() & Qt::Tool);  // not in the task bar
        EXPECT_EQ(ids(w), c.ids);
        QStringList captions;
        for (QPushButton* b : w->findChildren<QPushButton*>()) {
            captions << b->text();
            EXPECT_GT(b->x(), 0);
        }
        // Left to right in the window.
        const QList<QPushButton*> found = w->findChildren<QPushButton*>();
        std::vector<QPushButton*> buttons(found.begin(), found.end());
        std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        QStringList in_order;
        for (auto* b : buttons)
            in_order << b->text();
        EXPECT_EQ(in_order, c.buttons);
        // The id and number columns are kept but not shown.
        EXPECT_TRUE(w->Status_Grid->isColumnHidden(0));
        EXPECT_TRUE(w->Status_Grid->isColumnHidden(w->model()->columnCount() - 1));
        w->grab().save(QString(TW_BUILD_DIR) + "/" + w->objectName() + ".png");
        // Enter presses Close.
        QPointer<message_view> guard(w);
        QTest::keyClick(w->Status_Grid, Qt::Key_Return);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
    }
}

TEST_F(ViewsDb, TablesFitTheirTextsAndLetTabLeave)
{
    for (const auto& open_window : every_message_view()) {
        message_view* w = open_window();
        SCOPED_TRACE(w->windowTitle().toStdString());
        QTableView* grid = w->Status_Grid;
        QHeaderView* header = grid->horizontalHeader();
        std::vector<int> shown;
        for (int c = 0; c < w->model()->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                shown.push_back(c);
        ASSERT_FALSE(shown.empty());
        // Every cell and title but the last column's fits its column; the last fills the view, so
        // the view has nothing to scroll to sideways.
        int others = 0;
        for (size_t i = 0; i + 1 < shown.size(); ++i) {
            const int c = shown[i];
            EXPECT_GE(grid->columnWidth(c), static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c)) << c;
            EXPECT_GE(grid->columnWidth(c), header->sectionSizeHint(c)) << c;
            others += grid->columnWidth(c);
        }
        if (others < grid->viewport()->width()) {
            EXPECT_EQ(header->length(), grid->viewport()->width());
            EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
        }
        // Tab leaves the table for the buttons at once.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), grid);
        EXPECT_TRUE(qobject_cast<QPushButton*>(QApplication::focusWidget()));
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {

QStringList titles_of(QAccessibleInterface* table)
{
    QStringList out;
    for (int k = 0; k < table->tableInterface()->columnCount(); ++k)
        if (QAccessibleInterface* cell = table->tableInterface()->cellAt(0, k))
            for (QAccessibleInterface* title : cell->tableCellInterface()->columnHeaderCells())
                out << title->text(QAccessible::Name);
    return out;
}

}  // namespace

TEST_F(ViewsDb, TablesAnnounceOnlyTheirShownColumnsToAScreenReader)
{
    for (const auto& open_window : every_message_view()) {
        message_view* w = open_window();
        SCOPED_TRACE(w->windowTitle().toStdString());
        QTableView* grid = w->Status_Grid;
        const QAbstractItemModel* m = w->proxy();
        std::vector<int> shown;
        QStringList hidden_titles;
        for (int c = 0; c < m->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                hidden_titles << m->headerData(c, Qt::Horizontal).toString();
            else
                shown.push_back(c);
        }
        ASSERT_GE(shown.size(), 3u);
        ASSERT_TRUE(hidden_titles.contains("Message Id", Qt::CaseInsensitive));
        ASSERT_TRUE(hidden_titles.contains("Sent as Float", Qt::CaseInsensitive)
                    || hidden_titles.contains("Requested as Float", Qt::CaseInsensitive));
        const int rows = m->rowCount();
        ASSERT_GE(rows, 1);

        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
        ASSERT_TRUE(table && table->tableInterface());
        const auto title = [&](int c) { return m->headerData(c, Qt::Horizontal).toString(); };
        const auto expect_columns = [&](const std::vector<int>& columns) {
            const int n = int(columns.size());
            QStringList want;
            for (int c : columns)
                want << title(c);
            EXPECT_EQ(table->tableInterface()->columnCount(), n);
            EXPECT_EQ(titles_of(table), want);
            EXPECT_EQ(table->tableInterface()->rowCount(), rows);
            // The children as a screen reader walks them: the titles, then each row's shown cells,
            // each where its row and column say, reading what the view shows.
            ASSERT_EQ(table->childCount(), (rows + 1) * n);
            for (int i = 0; i < table->childCount(); ++i) {
                QAccessibleInterface* child = table->child(i);
                ASSERT_TRUE(child) << i;
                EXPECT_EQ(table->indexOfChild(child), i);
                const int row = i / n - 1, k = i % n;
                if (row < 0) {
                    EXPECT_EQ(child->role(), QAccessible::ColumnHeader);
                    EXPECT_EQ(child->text(QAccessible::Name), want[k]);
                    EXPECT_EQ(table->tableInterface()->columnDescription(k), want[k]);
                    continue;
                }
                ASSERT_TRUE(child->tableCellInterface()) << i;
                EXPECT_EQ(child->tableCellInterface()->rowIndex(), row);
                EXPECT_EQ(child->tableCellInterface()->columnIndex(), k);
                EXPECT_EQ(table->tableInterface()->cellAt(row, k), child);
                EXPECT_EQ(child->text(QAccessible::Name), m->index(row, columns[size_t(k)]).data().toString());
            }
            EXPECT_FALSE(table->tableInterface()->cellAt(0, n));
        };
        ASSERT_NO_FATAL_FAILURE(expect_columns(shown));
        for (const QString& t : hidden_titles)
            EXPECT_FALSE(titles_of(table).contains(t)) << t.toStdString();

        // A column hidden or shown while the window is open is left out or taken in at once.
        grid->setColumnHidden(shown[1], true);
        std::vector<int> without_second = shown;
        without_second.erase(without_second.begin() + 1);
        ASSERT_NO_FATAL_FAILURE(expect_columns(without_second));
        grid->setColumnHidden(shown[1], false);
        grid->setColumnHidden(0, false);
        std::vector<int> with_id{0};
        with_id.insert(with_id.end(), shown.begin(), shown.end());
        ASSERT_NO_FATAL_FAILURE(expect_columns(with_id));
        grid->setColumnHidden(0, true);
        ASSERT_NO_FATAL_FAILURE(expect_columns(shown));

        // The current cell of the list sits in the hidden id column (Find puts it there): the
        // reader is told of the row's first shown cell as the focus, and the arrow keys move on
        // from it (they did not move at all). (The view announces
        // the same cell when a reader listens: see the whole-program test.)
        const auto focused = [&]() -> QAccessibleInterface* {
            QAccessibleInterface* f = table->focusChild();
            if (!f || !f->tableCellInterface() || !f->state().focused)
                return nullptr;
            return f;
        };
        grid->setFocus();
        grid->setCurrentIndex(m->index(rows - 1, 0));
        QAccessibleInterface* f = focused();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->tableCellInterface()->rowIndex(), rows - 1);
        EXPECT_EQ(f->tableCellInterface()->columnIndex(), 0);
        EXPECT_EQ(f->text(QAccessible::Name), m->index(rows - 1, shown[0]).data().toString());
        if (rows > 1) {
            QTest::keyClick(grid, Qt::Key_Up);
            f = focused();
            ASSERT_TRUE(f);
            EXPECT_EQ(f->tableCellInterface()->rowIndex(), rows - 2);
            EXPECT_EQ(f->text(QAccessible::Name), m->index(rows - 2, grid->currentIndex().column()).data().toString());
        }
        // Rows picked through the table are the rows the view selects.
        grid->clearSelection();
        EXPECT_TRUE(table->tableInterface()->selectRow(rows - 1));
        EXPECT_EQ(table->tableInterface()->selectedRows(), QList<int>{rows - 1});
        EXPECT_EQ(w->Status_Grid->selectionModel()->selectedRows().size(), 1);
        EXPECT_EQ(table->tableInterface()->selectedCellCount(), int(shown.size()));
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ViewsDb, HeaderClicksAlternateAndTheOrderSurvivesARebuildAndAReopen)
{
    pending_form* w = open<pending_form>();
    EXPECT_EQ(stored("pend_sort_order"), "");
    click_header(w, kQueueTo);  // Bob Jones, On Call Team
    EXPECT_EQ(stored("pend_sort_order"), "SortByToAscending");
    EXPECT_EQ(ids(w), QStringList({"2", "8"}));
    click_header(w, kQueueTo);
    EXPECT_EQ(stored("pend_sort_order"), "SortByToDescending");
    EXPECT_EQ(ids(w), QStringList({"8", "2"}));
    EXPECT_EQ(w->Status_Grid->horizontalHeader()->sortIndicatorSection(), kQueueTo);
    click_header(w, kQueueDate);  // chronological: the 9th before the 10th
    EXPECT_EQ(stored("pend_sort_order"), "SortByRequestedAscending");
    EXPECT_EQ(ids(w), QStringList({"2", "8"}));
    click_header(w, kQueueDate);
    EXPECT_EQ(ids(w), QStringList({"8", "2"}));
    // Two quick clicks are a click and a double click: each sorts, as two slow ones do.
    {
        QHeaderView* h = w->Status_Grid->horizontalHeader();
        const QPoint at(h->sectionViewportPosition(kQueueTo) + h->sectionSize(kQueueTo) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(stored("pend_sort_order"), "SortByToDescending");
        click_header(w, kQueueDate);
        click_header(w, kQueueDate);
        EXPECT_EQ(stored("pend_sort_order"), "SortByRequestedDescending");
    }

    // A new row makes the refresh read again; the order stays.
    db().execute("INSERT INTO tw_messages (tw_message_id, tw_recipient, tw_message, tw_date_time_requested, "
                 "tw_scheduled, tw_sent, tw_error, tw_transaction) VALUES (20, 'alice', 'late', '2024-01-11 10:00:00', "
                 "-1, 0, 0, 1020)");
    w->refresh_button->click();
    EXPECT_EQ(ids(w), QStringList({"20", "8", "2"}));
    // Other windows keep their own orders.
    EXPECT_EQ(stored("sched_sort_order"), "");
    EXPECT_EQ(stored("list_sort_order"), "");
    w->close();

    // Reopened, the stored order comes back.
    pending_form* again = open<pending_form>();
    EXPECT_EQ(ids(again), QStringList({"20", "8", "2"}));
    // A click outside the headers of orders changes nothing.
    again->Status_Grid->setColumnHidden(kQueueFloat, false);
    click_header(again, kQueueFloat);
    EXPECT_EQ(stored("pend_sort_order"), "SortByRequestedDescending");
}

// A history row in view is read whole, its message included where the window is too narrow to
// show it (a reader skips a cell it is told is not showing); a row scrolled out of view is not.
TEST_F(ViewsDb, AHistoryRowInViewIsReadWithItsMessage)
{
    add_history_rows("'message ' || i");
    log_form* w = open<log_form>();
    w->resize(300, 300);  // the message lies past the table's side, most rows below it
    QTableView* grid = w->Status_Grid;
    ASSERT_GT(w->proxy()->rowCount(), 20);
    grid->doItemsLayout();
    ASSERT_GT(grid->columnViewportPosition(kHistMessage), grid->viewport()->width());
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_TRUE(table && table->tableInterface());
    int message = -1;
    for (int k = 0; k < table->tableInterface()->columnCount(); ++k)
        if (table->tableInterface()->columnDescription(k) == QLatin1String("Message"))
            message = k;
    ASSERT_GE(message, 0);
    const int last = w->proxy()->rowCount() - 1;
    ASSERT_GT(grid->visualRect(w->proxy()->index(last, kHistMessage)).top(), grid->viewport()->height());
    for (int k = 0; k < table->tableInterface()->columnCount(); ++k) {
        SCOPED_TRACE(k);
        QAccessibleInterface* top = table->tableInterface()->cellAt(0, k);
        ASSERT_TRUE(top);
        EXPECT_FALSE(top->state().invisible) << top->text(QAccessible::Name).toStdString();
        EXPECT_TRUE(table->tableInterface()->cellAt(last, k)->state().invisible);
    }
    EXPECT_EQ(table->tableInterface()->cellAt(0, message)->text(QAccessible::Name),
              w->proxy()->index(0, kHistMessage).data().toString());
}

// The headers never take the focus: from the list, the menu key (or Shift+F10) offers the columns
// that sort, by their titles; the one chosen sorts as a click on its header does, one way and then
// the other. The focus stays on the list, and the list tells the new order.
TEST_F(ViewsDb, HistorySortsFromTheKeyboardByEachColumn)
{
    log_form* w = open<log_form>();
    w->Status_Grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(w->Status_Grid->hasFocus());
    twtest::ReaderTellings reader;
    // The entry active as the menu opened (a menu with none tells a screen reader nothing).
    QString active;
    // Opens the list's menu by a key and chooses `title` in it by the keyboard; what it offered.
    const auto sortBy = [&](const QString& title, bool byMenuKey) {
        QStringList offered;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            active = QTest::qWaitFor([&] { return menu->activeAction() != nullptr; }, 2000)
                ? menu->activeAction()->text()
                : QStringLiteral("(none)");
            for (QAction* a : menu->actions()) {
                offered << a->text();
                if (a->text() == title)
                    menu->setActiveAction(a);
            }
            QTest::keyClick(menu, offered.contains(title) ? Qt::Key_Return : Qt::Key_Escape);
        });
        if (byMenuKey) {
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
            QApplication::sendEvent(w->Status_Grid, &key);
        } else {
            QTest::keyClick(w->Status_Grid, Qt::Key_F10, Qt::ShiftModifier);
        }
        return offered;
    };
    const struct {
        const char* title;
        const char* name;
    } columns[] = {{"Sent", "Sent"},      {"Status", "Status"},   {"Sent To", "To"},
                   {"Sent From", "From"}, {"Message", "Message"}, {"Requested", "Requested"}};
    // The menu opens on the order the list has: the history opens by Requested.
    QString sorted = "Requested";
    for (const auto& c : columns) {
        SCOPED_TRACE(c.title);
        for (const char* direction : {"Ascending", "Descending"}) {
            const bool ascending = QLatin1String(direction) == QLatin1String("Ascending");
            const QStringList offered = sortBy(c.title, ascending);
            EXPECT_EQ(offered, QStringList({"Requested", "Sent", "Status", "Sent To", "Sent From", "Message"}));
            EXPECT_EQ(active, sorted);
            sorted = c.title;
            EXPECT_EQ(stored("list_sort_order"), QStringLiteral("SortBy%1%2").arg(c.name, direction));
            // The offscreen platform leaves the activation with the closed menu: given back, the
            // window is on the list still.
            QApplication::setActiveWindow(w);
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->Status_Grid->hasFocus(); }));
            const QString told =
                QStringLiteral("Sorted by %1, %2").arg(c.title, ascending ? "ascending" : "descending");
            EXPECT_TRUE(QTest::qWaitFor([&] { return reader.count(told) > 0; }))
                << reader.told().join(" | ").toStdString();
            EXPECT_EQ(reader.count(told), 1);
            reader.clear();
        }
    }
    // The order is the one a click gives: by recipient, Alice's rows first.
    sortBy("Sent To", true);
    ASSERT_GT(w->proxy()->rowCount(), 1);
    EXPECT_LE(w->proxy()->index(0, kHistTo).data().toString(),
              w->proxy()->index(w->proxy()->rowCount() - 1, kHistTo).data().toString());
    // Escape leaves the order as it was.
    sortBy("(none)", true);
    EXPECT_EQ(stored("list_sort_order"), "SortByToAscending");
}

TEST_F(ViewsDb, RefreshReadsOnlyWhenTheFileChangedAndDropsNothingThatChanged)
{
    sched_form* w = open<sched_form>();
    QSignalSpy resets(w->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(w->model(), &QAbstractItemModel::dataChanged);
    w->refresh_button->click();
    EXPECT_EQ(resets.count() + changed.count(), 0);

    // Another program (the engine) edits a shown text: the ids keep their sum, the row shows it.
    auto other = platform::db::Database::open(path());
    other->execute("UPDATE tw_messages SET tw_message = 'Backup at one' WHERE tw_message_id = 1");
    w->refresh_button->click();
    EXPECT_EQ(w->proxy()->index(0, kQueueMessage).data().toString(), "Backup at one");
    // A recipient renamed shows too.
    other->execute("UPDATE tw_recipients SET tw_full_name = 'Alice Brown' WHERE tw_name = 'alice'");
    w->refresh_button->click();
    EXPECT_EQ(w->proxy()->index(0, kQueueTo).data().toString(), "Alice Brown");
    // Released by the scheduler: it leaves the view.
    other->execute("UPDATE tw_messages SET tw_scheduled = -1 WHERE tw_message_id = 1");
    w->refresh_button->click();
    EXPECT_EQ(ids(w), QStringList({"7"}));
}

TEST_F(ViewsDb, RequeueAndCancelChangeTheSelectedRowsAndRebuild)
{
    bad_form* bad = open<bad_form>();
    click_row(bad, 0);
    // Requested at the click: the fake clock moves on while the window reads its rows again aside
    // after the requeue, so the moment is bounded by the clock before (to the stored whole second)
    // and after the click.
    const QDateTime clicked = clock.now().addMSecs(-clock.now().time().msec());
    bad->btnRequeue->click();
    EXPECT_TRUE(ids(bad).isEmpty());
    EXPECT_EQ(db().scalar("SELECT tw_sent FROM tw_messages WHERE tw_message_id = 4").toInt(), 0);
    const QDateTime requeued =
        db().scalar("SELECT tw_date_time_requested FROM tw_messages WHERE tw_message_id = 4").toDateTime();
    EXPECT_GE(requeued, clicked);
    EXPECT_LE(requeued, clock.now());
    bad->close();

    pending_form* pend = open<pending_form>();
    click_row(pend, 0);
    click_row(pend, 1, Qt::ControlModifier);
    pend->btnCancel->click();
    EXPECT_TRUE(ids(pend).isEmpty());
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_error <> 0 AND tw_message_id IN (2, 8)").toInt(),
              2);
    pend->close();

    // The history requeues only sent rows: the waiting one stays waiting.
    log_form* hist = open<log_form>();
    click_row(hist, 2);  // 3, delivered
    click_row(hist, 7, Qt::ControlModifier);  // 1, waiting
    // The same moment as the Bad window's requeue: the fake clock moves on while the windows'
    // reads run aside, by however long they took, and may have crossed a second meanwhile.
    clock.set(requeued);
    hist->btnRequeue->click();
    EXPECT_EQ(db().scalar("SELECT tw_sent FROM tw_messages WHERE tw_message_id = 3").toInt(), 0);
    EXPECT_EQ(db().scalar("SELECT tw_transaction FROM tw_messages WHERE tw_message_id = 1").toInt(), 7);
    EXPECT_EQ(stored("list_sort_order"), "SortByRequestedAscending");
    // Requested now, as the Bad window's requeue of 4 was: the newest two, by sent time.
    EXPECT_EQ(ids(hist).mid(7), QStringList({"3", "4"}));
}

TEST_F(ViewsDb, CopyFillsTheMainWindowAndEditHoldsTheMessage)
{
    QPointer<sent_form> sent = open<sent_form>();
    click_row(sent, 0);
    sent->btnCopy->click();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sent.isNull());  // the window closes
    EXPECT_EQ(message_box->toPlainText(), "Deploy done");
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.item(0).short_name, "alice");
    EXPECT_TRUE(compose.schedule.set && compose.schedule.deferred && compose.schedule.repeating);

    QPointer<sched_form> sched = open<sched_form>();
    click_row(sched, 0);
    QTest::mouseClick(sched->btnEdit, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(message_box->toPlainText(), "Backup at noon");
    EXPECT_EQ(compose.schedule.interval, 1530);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM tw_messages WHERE tw_message_id = 1").toInt(), 0);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].title, "Important - Message Held");
    EXPECT_EQ(prompter.shown()[0].text,
              "This message will be held until it is sent again.  Be sure to re-send it "
              "even if you don't make any changes.");

    // Nothing selected: nothing happens, the window stays.
    QPointer<bad_form> bad = open<bad_form>();
    bad->btnCopy->click();
    QApplication::processEvents();
    EXPECT_FALSE(bad.isNull());
}

TEST_F(ViewsDb, DetailsByButtonAndDoubleClickShowTheFirstSelectedMessage)
{
    log_form* w = open<log_form>();
    QString shown;
    QString title;
    // Reads the details window once it is open, then closes it with Enter.
    std::function<void()> read_and_close = [&] {
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<frmMessageDetail*>(QApplication::activeModalWidget());
            if (!d) {
                read_and_close();
                return;
            }
            title = d->windowTitle();
            shown = d->txtDetails->toPlainText();
            d->grab().save(QString(TW_BUILD_DIR) + "/frmMessageDetail.png");
            QTest::keyClick(d, Qt::Key_Return);
        });
    };
    click_row(w, 6);  // 4, the failed ad-hoc message
    click_row(w, 8, Qt::ControlModifier);
    read_and_close();
    w->btnDetails->click();
    EXPECT_EQ(title, "Message Details");
    EXPECT_TRUE(shown.startsWith("To: Pager Desk 5551234\nSender: mon\nCarrier: PageCo\nPriority: \nRequested: "));
    EXPECT_TRUE(shown.contains("\nStatus: Failed\nMessage:\nRouter down"));

    shown.clear();
    read_and_close();
    const QRect r = w->Status_Grid->visualRect(w->proxy()->index(1, 2));
    QSignalSpy dbl(w->Status_Grid, &QAbstractItemView::doubleClicked);
    QTest::mousePress(w->Status_Grid->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseRelease(w->Status_Grid->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(w->Status_Grid->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(dbl.count(), 1);
    EXPECT_TRUE(shown.startsWith("To: Bob Jones\n")) << shown.toStdString();
}

TEST_F(ViewsDb, AViewComesBackInFrontWhenItsDetailsClose)
{
    // The details belong to the main window, which takes the front when they close.
    owner.show();
    core::set_main_window(&owner);
    const auto forget_main = qScopeGuard([] { core::set_main_window(nullptr); });
    bad_form* w = open<bad_form>();
    ASSERT_GT(w->proxy()->rowCount(), 0);
    w->Status_Grid->selectRow(0);
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<frmMessageDetail*>(QApplication::activeModalWidget())) {
            opened = true;
            QTest::keyClick(d, Qt::Key_Return);
        }
    });
    w->btnDetails->click();
    EXPECT_TRUE(opened);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), w);
}

TEST_F(ViewsDb, HistoryClipboardPrintAndFind)
{
    log_form* w = open<log_form>();
    w->btnClipboard->click();
    const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n");
    ASSERT_EQ(lines.size(), 12);  // heading, dashes, nine rows, and the end of the last line
    EXPECT_TRUE(lines[0].startsWith("Requested            Sent                 Status     Sent To "));
    EXPECT_EQ(lines[6].mid(42, 11), "Pending    ");
    EXPECT_EQ(lines[6].mid(135), "line one  line two");
    EXPECT_EQ(lines[11], "");

    // Cancel in the printer dialog prints nothing; a printer gets the text in fixed-width columns.
    int asked = 0;
    const QString pdf = dir.path() + "/history.pdf";
    set_printer_chooser([&](QWidget*) -> std::unique_ptr<QPagedPaintDevice> {
        return ++asked == 1 ? nullptr : std::make_unique<QPdfWriter>(pdf);
    });
    w->btnPrint->click();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(w->btnPrint->isEnabled());
    w->btnPrint->click();
    set_printer_chooser(nullptr);
    const QString printed = run_pdftotext(pdf);
    EXPECT_TRUE(printed.contains("Requested")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("Pager Desk:5551234")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("Ancient failure"));
    // One job, one page: nine rows in six-point type.
    QProcess info;
    info.start(twtest::systemTool("pdfinfo"), {pdf});
    info.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+1\\n")));

    // Find: typed in capitals, Enter for Find Next, then Find Prev; no wrapping.
    QTest::mouseClick(w->btnFind, Qt::LeftButton);
    frmFind* f = frmFind::current();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    QTest::keyClicks(f->txtFind, "ALICE");
    QTest::keyClick(f->txtFind, Qt::Key_Return);
    const auto selected = [&] {
        QStringList out;
        for (const QModelIndex& i : w->Status_Grid->selectionModel()->selectedRows())
            out << i.data().toString();
        return out;
    };
    EXPECT_EQ(selected(), QStringList({"9"}));
    QTest::keyClick(f->txtFind, Qt::Key_Return);
    EXPECT_EQ(selected(), QStringList({"3"}));
    f->grab().save(QString(TW_BUILD_DIR) + "/frmFind.png");
    QTest::mouseClick(f->btnFindPrev, Qt::LeftButton);
    EXPECT_EQ(selected(), QStringList({"9"}));
    QTest::mouseClick(f->btnFindPrev, Qt::LeftButton);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(prompter.texts(), QStringList({"Not matches found"}));
    // A status word is found too.
    f->txtFind->setText("successful");
    QTest::mouseClick(f->btnFindNext, Qt::LeftButton);
    EXPECT_EQ(selected(), QStringList({"5"}));

    // The Find window closes with the history.
    QPointer<frmFind> guard(f);
    w->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
}

// Rows the user selected with Ctrl+click in the history: Find takes the first of them as its start
// and deselects it; the others stay selected beside the row found.
TEST_F(ViewsDb, HistoryFindKeepsTheOtherSelectedRows)
{
    const struct {
        std::vector<int> picked;  // clicked, then Ctrl+clicked
        bool next;
        std::vector<int> after;
    } cases[] = {
        {{0, 2}, true, {1, 2}},
        {{3, 1}, false, {0, 3}},
        {{2, 5, 7}, true, {3, 5, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.picked) + (c.next ? " Find Next" : " Find Prev"));
        log_form* w = open<log_form>();
        QTableView* grid = w->Status_Grid;
        const auto rows = [&] {
            std::vector<int> out;
            for (const QModelIndex& i : grid->selectionModel()->selectedRows())
                out.push_back(i.row());
            std::sort(out.begin(), out.end());
            return out;
        };
        int shown = 0;
        while (grid->isColumnHidden(shown))
            ++shown;
        for (size_t k = 0; k < c.picked.size(); ++k) {
            const QModelIndex at = w->proxy()->index(c.picked[k], shown);
            grid->scrollTo(at);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, k == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              grid->visualRect(at).center());
        }
        std::vector<int> picked = c.picked;
        std::sort(picked.begin(), picked.end());
        ASSERT_EQ(rows(), picked);
        QTest::mouseClick(w->btnFind, Qt::LeftButton);
        frmFind* f = frmFind::current();
        ASSERT_TRUE(f);
        // No text: the next (or previous) row that is not empty, which is the row beside the start.
        QTest::mouseClick(c.next ? f->btnFindNext : f->btnFindPrev, Qt::LeftButton);
        EXPECT_EQ(rows(), c.after);
        EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(", ").toStdString();
        w->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ViewsDb, HistoryFindSearchesRowsNotReadYet)
{
    // Far more rows than the first page, all requested after the fixture's; two of them hold the
    // text, one near each end of the filler.
    add_history_rows("CASE i WHEN 200 THEN 'find the NEEDLE' WHEN 420 THEN 'a needle again' ELSE 'filler ' || i END");
    log_form* w = open<log_form>();
    ASSERT_LT(w->proxy()->rowCount(), 100);  // neither 200 nor 420 read yet
    QTest::mouseClick(w->btnFind, Qt::LeftButton);
    frmFind* f = frmFind::current();
    ASSERT_TRUE(f);
    f->txtFind->setText("Needle");
    const auto selected = [&] {
        QStringList out;
        for (const QModelIndex& i : w->Status_Grid->selectionModel()->selectedRows())
            out << i.data().toString();
        return out;
    };

    struct Case {
        int header_click;  // -1: the order the history opens in
        QStringList forward;  // what Find Next selects, one press each, from no selection
    };
    const Case cases[] = {
        {-1, {"200", "420"}},  // requested ascending
        {kHistRequested, {"420", "200"}},  // requested descending: the other way round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header_click);
        if (c.header_click >= 0)
            click_header(w, c.header_click);
        w->Status_Grid->clearSelection();
        prompter.clear();
        for (const QString& id : c.forward) {
            QTest::mouseClick(f->btnFindNext, Qt::LeftButton);
            ASSERT_EQ(selected(), QStringList({id}));
        }
        QTest::mouseClick(f->btnFindNext, Qt::LeftButton);
        EXPECT_TRUE(selected().isEmpty());
        EXPECT_EQ(prompter.texts(), QStringList({"Not matches found"}));
        // Prev, from the last row read, walks back over the rows Next read.
        for (auto id = c.forward.crbegin(); id != c.forward.crend(); ++id) {
            QTest::mouseClick(f->btnFindPrev, Qt::LeftButton);
            EXPECT_EQ(selected(), QStringList({*id}));
        }
    }
}

namespace {
// A clock on which every reading comes a second after the last: work that ticks has taken long
// enough for its progress window at its first tick.
class StridingClock : public platform::FakeClock {
public:
    qint64 monotonicMs() const override { return m_at += 1000; }

private:
    mutable qint64 m_at = 0;
};

// Runs act, pressing the shared progress window's Stop whenever it shows meanwhile; answers how
// often it was pressed.
int stops_pressed(const std::function<void()>& act)
{
    int stops = 0;
    QTimer stop;
    stop.setInterval(0);
    QObject::connect(&stop, &QTimer::timeout, [&stops] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(top);
                progress && progress->objectName() == "work_progress" && progress->isVisible()) {
                ++stops;
                progress->cancel();
            }
    });
    stop.start();
    act();
    return stops;
}
}  // namespace

// A header click on the history's message reads that order aside (no index gives it) with the
// progress window up; its Stop leaves the list as it was: its rows, the order stored and the
// header's indicator, which the click itself turned over. The next click sorts.
TEST_F(ViewsDb, HistoryStopOfASortLeavesTheListAsItWas)
{
    add_history_rows("'filler ' || (599 - i)");
    log_form* w = open<log_form>();
    ASSERT_TRUE(w->model()->canFetchMore({}));
    const QStringList shown = ids(w);
    const QHeaderView* h = w->Status_Grid->horizontalHeader();
    const int section = h->sortIndicatorSection();
    const Qt::SortOrder order = h->sortIndicatorOrder();
    const QString order_stored = stored("list_sort_order");
    QSignalSpy reset(w->proxy(), &QAbstractItemModel::modelReset);

    StridingClock striding;
    platform::setClock(&striding);
    const int stops = stops_pressed([&] { click_header(w, kHistMessage); });
    platform::setClock(&clock);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(ids(w), shown);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(stored("list_sort_order"), order_stored);
    EXPECT_TRUE(h->isSortIndicatorShown());
    EXPECT_EQ(h->sortIndicatorSection(), section);
    EXPECT_EQ(h->sortIndicatorOrder(), order);
    EXPECT_TRUE(w->model()->canFetchMore({}));

    click_header(w, kHistMessage);
    EXPECT_EQ(stored("list_sort_order"), "SortByMessageAscending");
    EXPECT_EQ(h->sortIndicatorSection(), int(kHistMessage));
    EXPECT_NE(ids(w), shown);
}

// A copy stopped half way, its progress window's Stop clicked, leaves the clipboard as it was and
// the window as it was; the copy let run gives every row.
TEST_F(ViewsDb, HistoryClipboardStoppedLeavesTheClipboardAsItWas)
{
    add_history_rows("'filler ' || i");
    log_form* w = open<log_form>();
    ASSERT_TRUE(w->model()->canFetchMore({}));
    QGuiApplication::clipboard()->setText("kept");
    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::dataChanged);

    StridingClock striding;
    platform::setClock(&striding);
    const int stops = stops_pressed([&] { w->btnClipboard->click(); });
    platform::setClock(&clock);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_TRUE(w->btnClipboard->isEnabled());

    w->btnClipboard->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().count("\r\n"), 2 + 409);
}

TEST_F(ViewsDb, HistoryClipboardOfRowsNotReadYetMatchesTheFullList)
{
    add_history_rows("'filler ' || i", {}, "datetime('2025-01-01', '-' || (i % 7) || ' days')", "i % 2");
    // Orders with ties, broken as the list breaks them: the one the history opens in, read a
    // slice after another along the date's index, and the status, which no index gives.
    for (const int header : {-1, int(kHistStatus)}) {
        SCOPED_TRACE(header);
        log_form* w = open<log_form>();
        if (header >= 0)
            click_header(w, header);
        const int shown = w->proxy()->rowCount();
        ASSERT_LT(shown, 409);
        w->btnClipboard->click();
        const QString walked = QGuiApplication::clipboard()->text();
        // The text was walked, not read into the list.
        EXPECT_EQ(w->proxy()->rowCount(), shown);
        EXPECT_EQ(walked.count("\r\n"), 2 + 409);

        w->model()->fetch_all();
        QApplication::processEvents();
        ASSERT_EQ(w->proxy()->rowCount(), 409);
        w->btnClipboard->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), walked);
        w->close();
        QApplication::processEvents();
    }
}

TEST_F(ViewsDb, HistoryPrintOfRowsNotReadYetGoesPageByPageWithEveryRowAndEveryCharacter)
{
    // Far more rows than the list reads at first, and two messages far wider than the page: one
    // word, and words of every length up to a dozen letters.
    const QString wide = [] {
        QString w;
        for (int i = 0; i < 60; ++i)
            w += QStringLiteral("word%1-").arg(i, 4, 10, QLatin1Char('0'));
        return w + QStringLiteral("end-of-wide");
    }();
    const QString worded = [] {
        QStringList w;
        for (int i = 0; i < 60; ++i)
            w << QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0')) + QString(i % 10, QLatin1Char('x'));
        return w.join(QLatin1Char(' '));
    }();
    add_history_rows("CASE i WHEN 300 THEN ? WHEN 301 THEN ? ELSE 'filler ' || i END", {wide, worded});
    log_form* w = open<log_form>();
    const int shown = w->proxy()->rowCount();
    ASSERT_LT(shown, 409);

    const QString pdf = dir.path() + "/long.pdf";
    set_printer_chooser([&](QWidget*) { return std::make_unique<QPdfWriter>(pdf); });
    w->btnPrint->click();
    set_printer_chooser(nullptr);
    // Printed from the database, not read into the list.
    EXPECT_EQ(w->proxy()->rowCount(), shown);
    EXPECT_TRUE(w->btnPrint->isEnabled());

    QProcess info;
    info.start(twtest::systemTool("pdfinfo"), {pdf});
    info.waitForFinished(30000);
    const QRegularExpressionMatch pages =
        QRegularExpression("Pages:\\s+(\\d+)\\n").match(QString::fromUtf8(info.readAllStandardOutput()));
    ASSERT_TRUE(pages.hasMatch());
    EXPECT_GE(pages.captured(1).toInt(), 3);

    // Every row once, in the list's order (requested ascending), none lost at a page break.
    QProcess text;
    text.start(twtest::systemTool("pdftotext"), {"-raw", pdf, "-"});
    text.waitForFinished(30000);
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    qsizetype at = -1;
    for (int i = 100; i <= 499; ++i) {
        if (i == 300 || i == 301)
            continue;
        const QString filler = QStringLiteral("filler %1\n").arg(i);
        EXPECT_EQ(printed.count(filler), 1) << i;
        const qsizetype next = printed.indexOf(filler);
        EXPECT_GT(next, at) << i;
        at = next;
    }
    // The wide messages go on over the next lines, nothing of them lost: the word cut at the page's
    // edge, the words broken at a blank, none of them cut.
    QString joined = printed;
    joined.remove(QLatin1Char('\n'));
    EXPECT_TRUE(joined.contains(wide)) << printed.toStdString();
    QString spaced = printed;
    spaced.remove(QLatin1Char('\f'));  // a page's end
    spaced.replace(QLatin1Char('\n'), QLatin1Char(' '));
    EXPECT_TRUE(spaced.contains(worded)) << printed.toStdString();
}

TEST_F(ViewsDb, LayoutSnapsToTheLeastWidthAndPlacementIsStoredOnClose)
{
    QPointer<pending_form> w = open<pending_form>();
    w->resize(100, 90);
    QApplication::processEvents();
    QApplication::processEvents();
    // 5400 twips of client at least; a client below 1500 twips high becomes 1700.
    EXPECT_EQ(w->width(), core::to_pixels(5400));
    EXPECT_EQ(w->height(), core::to_pixels(1700));
    EXPECT_EQ(w->Status_Grid->width(), core::to_pixels(5400 - 240));
    w->move(40, 50);
    w->close();
    EXPECT_GT(core::get_setting_long("display", "pend_width"), 0);
    EXPECT_EQ(core::get_setting_long("display", "pend_left"), int(std::lround(core::to_twips(40))));
}

TEST_F(ViewsDb, HistoryFindReachesARowFarDownAsTheListPagesAndKeepsTheFocus)
{
    // Ten thousand rows, the newest (the last in the order the history opens in) alone holding
    // the text: far more than the list reads in one go.
    db().execute("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 10099) "
                 "INSERT INTO tw_messages (tw_message_id, tw_recipient, tw_pin, tw_message, tw_carrier, "
                 "tw_date_time_requested, tw_from, tw_scheduled, tw_sent, tw_error, tw_transaction, tw_priority) "
                 "SELECT i, 'bob', '', CASE i WHEN 10099 THEN 'the needle' ELSE 'filler ' || i END, 'PageCo', "
                 "datetime('2025-01-01', '+' || i || ' minutes'), 'ops', -1, -1, 0, 2000 + i, 5 FROM n");
    mainwin::WidgetPrompter boxes;
    platform::setPrompter(&boxes);
    const auto restore = qScopeGuard([&] { platform::setPrompter(&prompter); });
    log_form* w = open<log_form>();
    QTableView* grid = w->Status_Grid;
    w->btnFind->setFocus();
    QTest::keyClick(w->btnFind, Qt::Key_Space);
    frmFind* f = frmFind::current();
    ASSERT_TRUE(f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    ASSERT_EQ(QApplication::focusWidget(), f->txtFind);
    QTest::keyClicks(f->txtFind, "Needle");
    twtest::ReaderTellings reader;
    QTest::keyClick(f->txtFind, Qt::Key_Return);
    QApplication::processEvents();

    // The row found is the current and only selected row, in sight, and not every row before it
    // was read to get there.
    EXPECT_LT(w->model()->count(), 1000);
    const QModelIndex current = grid->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(w->proxy()->index(current.row(), 0).data().toString(), "10099");
    EXPECT_FALSE(grid->isColumnHidden(current.column()));
    const QRect cell = grid->visualRect(current);
    EXPECT_TRUE(grid->viewport()->rect().contains(cell)) << cell.y();
    // Through the accessibility interface: one row selected, the found one.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_TRUE(table && table->tableInterface());
    EXPECT_EQ(table->tableInterface()->selectedRows(), QList<int>({current.row()}));
    // The focus stayed in Find, and the row found is told to a screen reader, once.
    EXPECT_EQ(QApplication::activeWindow(), f);
    EXPECT_EQ(QApplication::focusWidget(), f->txtFind);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(f->txtFind);
    EXPECT_TRUE(box->state().focused);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reader.told().isEmpty(); }));
    EXPECT_EQ(reader.count("Found: "), 1) << reader.told().join('|').toStdString();
    EXPECT_TRUE(reader.told().value(0).contains("the needle")) << reader.told().value(0).toStdString();
    EXPECT_TRUE(box->text(QAccessible::Description).isEmpty());

    // Enter again: "No Match" in a real box, answered by Enter; the focus comes back to Find.
    QString said;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* label = modal->findChild<QLabel*>("qt_msgbox_label"))
            said = label->text();
        QTest::keyClick(modal, Qt::Key_Return);
    });
    QTest::keyClick(f->txtFind, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(said, "Not matches found");
    EXPECT_EQ(QApplication::activeWindow(), f);
    EXPECT_EQ(QApplication::focusWidget(), f->txtFind);
    EXPECT_TRUE(box->text(QAccessible::Description).isEmpty());

    // Going up the list from there reads the rows before it, a page at a time, with the row in
    // sight staying where it was.
    QApplication::setActiveWindow(w);
    grid->setFocus();
    const int held = w->model()->count();
    const QString top_before = w->proxy()->index(0, 0).data().toString();
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_GT(w->model()->count(), held);
    const QModelIndex at = grid->currentIndex();
    EXPECT_EQ(w->proxy()->index(at.row(), 0).data().toString(), top_before);
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualRect(at)));
}
