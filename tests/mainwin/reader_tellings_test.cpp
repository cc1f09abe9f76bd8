// What a screen reader is told and how: a telling is a notice shown once in the window where the
// user is; told, it leaves the window, so that later waits of the window send a reader nothing for
// it and a reader coming to it late, even after the window has gone, still reads its text.
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/main/reader_tellings.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/tell_reader.h"
#include "twp/mainwin/ui/counter_bar.h"
#include "twp/reports/ui/page_view.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <memory>
#include <gtest/gtest.h>

namespace {

// A small window with a few controls, shown and active.
struct Window {
    QWidget w;
    QLineEdit* edit = new QLineEdit(&w);
    QPushButton* ok = new QPushButton(QStringLiteral("OK"), &w);
    Window()
    {
        auto* layout = new QVBoxLayout(&w);
        layout->addWidget(edit);
        layout->addWidget(ok);
    }
    void show()
    {
        w.show();
        QApplication::setActiveWindow(&w);
        edit->setFocus();
        QApplication::processEvents();
    }
};

// The objects a wait of the window switches off and on: for each, the bridge sends a reader its
// changed states (enabled, sensitive).
class EnabledChanges : public QObject {
public:
    EnabledChanges() { qApp->installEventFilter(this); }
    ~EnabledChanges() override { qApp->removeEventFilter(this); }
    int count() const { return m_count; }
    void clear() { m_count = 0; }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        m_count += e->type() == QEvent::EnabledChange ? 1 : 0;
        return false;
    }

private:
    int m_count = 0;
};

int notices_in(const QWidget& window)
{
    int n = 0;
    for (const QWidget* child : window.findChildren<QWidget*>())
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(child)))
            n += a->role() == QAccessible::Notification ? 1 : 0;
    return n;
}

// The accessible object of the notice that showed last, by its id (as a reader holds it).
QAccessible::Id last_notice_id(const QWidget& window)
{
    QAccessible::Id id = 0;
    for (QWidget* child : window.findChildren<QWidget*>())
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(child);
            a && a->role() == QAccessible::Notification && child->isVisible())
            id = QAccessible::uniqueId(a);
    return id;
}

}  // namespace

// "Found" told, then Escape at once: the window goes, and a reader that comes to the telling's
// event only then still reads its text; also when the window is deleted while it shows.
TEST(ReaderTellings, ATellingOutlivesItsWindow)
{
    for (const bool closed_first : {true, false}) {
        SCOPED_TRACE(closed_first ? "closed" : "deleted while shown");
        auto window = std::make_unique<Window>();
        window->show();
        core::tell_reader(window->edit, QStringLiteral("Found: Router down"));
        const QAccessible::Id id = last_notice_id(window->w);
        ASSERT_NE(id, 0u);
        if (closed_first)
            window->w.close();
        window.reset();
        QApplication::processEvents();
        QAccessibleInterface* notice = QAccessible::accessibleInterface(id);
        ASSERT_NE(notice, nullptr) << "the telling went with its window";
        EXPECT_EQ(notice->text(QAccessible::Name), QStringLiteral("Found: Router down"));
        EXPECT_EQ(notice->role(), QAccessible::Notification);
    }
}

// Tellings made and then hidden with their window are no longer in it: the window shown again
// tells none of them again, has none among its objects, and a wait of the window (switched off and
// on as a whole) switches as many objects as it did before anything was told.
TEST(ReaderTellings, ToldNoticesLeaveTheirWindow)
{
    Window window;
    window.show();
    EnabledChanges sent;
    {
        const core::DisabledWindow work(&window.w);
    }
    const int wait_alone = sent.count();
    ASSERT_GT(wait_alone, 0);

    twtest::ReaderTellings reader;
    for (const char* told : {"Sorted by Recipient", "Sorted by Date", "Sorted by Status"})
        core::tell_reader(window.edit, QString::fromUtf8(told));
    EXPECT_EQ(reader.told(), (QStringList{"Sorted by Recipient", "Sorted by Date", "Sorted by Status"}));
    window.w.hide();
    window.show();
    EXPECT_EQ(reader.told().size(), 3) << "told again when the window showed again";
    EXPECT_EQ(notices_in(window.w), 0);
    sent.clear();
    {
        const core::DisabledWindow work(&window.w);
    }
    EXPECT_EQ(sent.count(), wait_alone);
}

// A telling made in a window not shown yet shows with it only once the focus has come into the
// window, after what a reader reads of the window as it opens: the report window's "Page 1 of 1".
TEST(ReaderTellings, APageCountIsToldAfterTheWindowOpensOnIt)
{
    QWidget window;
    auto* pages = new reports::PageView(&window);
    pages->setAccessibleName(QStringLiteral("Report pages"));
    (new QVBoxLayout(&window))->addWidget(pages);
    pages->setPages([](QPainter&, int) {}, [] { return 1; }, QSize(12240, 15840));
    twtest::ReaderTellings reader;
    int told_at_focus = -1;
    const QMetaObject::Connection focus = QObject::connect(qApp, &QApplication::focusChanged,
                                                           [&](QWidget*, QWidget* now) {
                                                               if (now == pages && told_at_focus < 0)
                                                                   told_at_focus = int(reader.told().size());
                                                           });
    const auto disconnect = qScopeGuard([&] { QObject::disconnect(focus); });
    window.show();
    QApplication::setActiveWindow(&window);
    pages->setFocus();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(told_at_focus, 0) << "told before the focus came into the window";
    EXPECT_EQ(reader.told(), QStringList{"Page 1 of 1"});
}

// The status panel, which shows no text, is named by what was told last with the counts the bar
// shows now, also once they have changed.
TEST(ReaderTellings, TheStatusPanelsNameFollowsTheCounts)
{
    QWidget window;
    auto* bar = new mainwin::CounterBar(&window);
    const struct {
        int panel;
        long count;
    } counts[] = {{2, 0}, {3, 1}, {4, 12}, {5, 1}};
    for (const auto& c : counts)
        bar->setCount(c.panel, c.count);
    EXPECT_EQ(bar->panel(1)->accessibleName(), QString()) << "named before anything was told";
    bar->announce(QStringLiteral("Message queued."));
    EXPECT_EQ(bar->panel(1)->accessibleName(), QStringLiteral("Message queued. Sched: 0, Pend: 1, Sent: 12, Bad: 1"));
    bar->setCount(3, 0);
    bar->setCount(4, 13);
    EXPECT_EQ(bar->panel(1)->accessibleName(), QStringLiteral("Message queued. Sched: 0, Pend: 0, Sent: 13, Bad: 1"));
    EXPECT_TRUE(bar->panel(1)->text().isEmpty());
}
