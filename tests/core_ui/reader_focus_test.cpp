// What the program hands a screen reader of the focus in lists, tables and boxes. Offscreen, Qt
// sends no accessibility events of its own: the test hands the program's handler the events Qt
// sends as the focus moves (a control's focus, a row's, a box's text change), in Qt's order, over
// real widgets, and a handler installed before the program's records what it is handed on.
#include "twp/core/ui/reader_focus.h"
#include "twp/core/ui/window_keys.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMetaEnum>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

// What was handed on, as a reader says it: a focus as "Role=name", a text change as "text of name".
QStringList g_told;

void record(QAccessibleEvent* event)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(event->object());
    if (a && event->child() >= 0)
        a = a->child(event->child());
    const QString name = a ? a->text(QAccessible::Name) : QStringLiteral("(nothing)");
    if (event->type() == QAccessible::Focus)
        g_told << QString(QMetaEnum::fromType<QAccessible::Role>().valueToKey(a ? a->role() : 0)) + u'=' + name;
    else if (event->type() == QAccessible::TextUpdated)
        g_told << QStringLiteral("text of ") + name;
}

// The program's handler, installed over the recorder.
QAccessible::UpdateHandler g_program = nullptr;

// Hands the program the event Qt sends: `object` (its child `child`) took the focus.
void focus_event(QObject* object, int child = -1)
{
    QAccessibleEvent e(object, QAccessible::Focus);
    e.setChild(child);
    g_program(&e);
}

class ReaderFocusInViews : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const bool installed = [] {
            QAccessible::installUpdateHandler(&record);
            core::install_window_keys();
            core::install_reader_focus();
            g_program = QAccessible::installUpdateHandler(nullptr);
            QAccessible::installUpdateHandler(g_program);
            return true;
        }();
        (void)installed;
    }

    void SetUp() override
    {
        ASSERT_NE(g_program, &record) << "the program's handler is not installed";
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        box = new QLineEdit(window.get());
        box->setAccessibleName(QStringLiteral("Box"));
        next = new QLineEdit(window.get());
        next->setAccessibleName(QStringLiteral("Next"));
        list = new QListView(window.get());
        list->setAccessibleName(QStringLiteral("Names"));
        list->setModel(new QStringListModel({"Alice", "Bob", "Carol"}, list));
        table = new QTableView(window.get());
        table->setAccessibleName(QStringLiteral("Grid"));
        auto* cells = new QStandardItemModel(3, 2, table);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                cells->setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
        table->setModel(cells);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        for (QWidget* w : std::initializer_list<QWidget*>{box, next, list, table})
            layout->addWidget(w);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        box->setFocus(Qt::OtherFocusReason);
        g_told.clear();
    }

public:
    // The window and its controls, in their order: two boxes, a list and a table.
    std::unique_ptr<QWidget> window;
    QLineEdit* box = nullptr;
    QLineEdit* next = nullptr;
    QListView* list = nullptr;
    QTableView* table = nullptr;
};

// A list or table the focus comes to is told after itself by its current row, whether the row
// was made current as the focus came in or was current (and selected) already; an empty one by
// itself alone, and one the keyboard is not on is not followed by a row.
TEST_F(ReaderFocusInViews, AViewTakingTheFocusIsFollowedByItsCurrentRow)
{
    struct Case {
        const char* name;
        std::function<QWidget*(ReaderFocusInViews&)> prepare;
        QStringList told;
    };
    const Case cases[] = {
        {"list with no current row", [](ReaderFocusInViews& t) { return t.list; }, {"List=Names", "ListItem=Alice"}},
        {"list with a selected current row",
         [](ReaderFocusInViews& t) {
             t.list->setCurrentIndex(t.list->model()->index(1, 0));
             return t.list;
         },
         {"List=Names", "ListItem=Bob"}},
        {"table with a current cell",
         [](ReaderFocusInViews& t) {
             t.table->setCurrentIndex(t.table->model()->index(2, 1));
             return t.table;
         },
         {"Table=Grid", "Cell=r2c1"}},
        {"empty list",
         [](ReaderFocusInViews& t) {
             static_cast<QStringListModel*>(t.list->model())->setStringList({});
             return t.list;
         },
         {"List=Names"}},
        {"list the keyboard is not on",
         [](ReaderFocusInViews& t) {
             t.list->setCurrentIndex(t.list->model()->index(1, 0));
             return nullptr;
         },
         {"List=Names"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        QWidget* to = c.prepare(*this);
        if (to) {
            to->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(to->hasFocus());
        }
        g_told.clear();
        focus_event(to ? to : list);
        EXPECT_EQ(g_told, c.told);
    }
}

// A row made current is told only where the keyboard is on its view.
TEST_F(ReaderFocusInViews, ARowIsToldOnlyWhereTheKeyboardIs)
{
    focus_event(list, 1);
    EXPECT_TRUE(g_told.isEmpty()) << g_told.join(u',').toStdString();
    list->setFocus(Qt::TabFocusReason);
    g_told.clear();
    focus_event(list, 1);
    EXPECT_EQ(g_told, QStringList{"ListItem=Bob"});
}

// Fills a box as the focus leaves another, as a form's rules do, with the text change Qt sends.
class FillOnLeaving : public QObject {
public:
    FillOnLeaving(QLineEdit* from, QLineEdit* to) : QObject(from), m_to(to) { from->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::FocusOut) {
            m_to->setText(QStringLiteral("filled"));
            QAccessibleTextUpdateEvent changed(m_to, 0, QString(), m_to->text());
            g_program(&changed);
        }
        return false;
    }

private:
    QLineEdit* m_to;
};

// A box filled as the focus leaves the one before it is told by its focus, not by the change
// that comes before it (a reader took that change for the focus and never read the box's name);
// once it was told, its changes are.
TEST_F(ReaderFocusInViews, ABoxFilledAsTheFocusComesIsToldByItsFocus)
{
    new FillOnLeaving(box, next);
    next->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(next->text(), QStringLiteral("filled"));
    focus_event(next);
    QAccessibleTextUpdateEvent typed(next, 6, QString(), QStringLiteral("x"));
    g_program(&typed);
    EXPECT_EQ(g_told, QStringList({"EditableText=Next", "text of Next"}));
}

}  // namespace
