// What a screen reader hears while the Activity Log and the Message History work: the focus stays
// on the control the user pressed (a reader speaks every control the focus is handed to, so none
// other of the window may take it on the way), the window is the active one again afterwards,
// even when the work's progress window came up meanwhile, and a result is told to the reader once,
// then, with no control keeping it as its description.
#include "views_fixture.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/main/reader_tellings.h"
#include "twp/views/sort_orders.h"
#include "twp/views/ui/frm_find.h"
#include "twp/views/ui/message_view.h"
#include "twp/views/ui/modem_log_form.h"

#include <QAccessible>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>

namespace views_test {
using namespace views;
namespace {

// Every reading comes a second after the last: work that ticks is long enough for its progress
// window at once.
class StridingClock : public platform::FakeClock {
public:
    qint64 monotonicMs() const override { return m_at += 1000; }

private:
    mutable qint64 m_at = 0;
};

QString name_of(const QWidget* w)
{
    if (!w)
        return "(none)";
    return w->window()->objectName() + "/"
        + (w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName());
}

// The controls the focus went to while act ran, but for those of a progress window (which a
// reader is meant to hear), as the window/control names.
QStringList focus_visits(const std::function<void()>& act)
{
    QStringList visits;
    const auto watch = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        if (now && !qobject_cast<QProgressDialog*>(now->window()))
            visits << name_of(now);
    });
    act();
    QApplication::processEvents();
    QObject::disconnect(watch);
    return visits;
}

QString described(QWidget* w)
{
    QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return a ? a->text(QAccessible::Description) : QString();
}

void add_history(int rows, const QString& newest)
{
    core::global_db().execute(
        QString("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO tw_messages (tw_message_id, tw_recipient, tw_pin, tw_message, tw_carrier, "
                "tw_date_time_requested, tw_from, tw_scheduled, tw_sent, tw_error, tw_transaction, tw_priority) "
                "SELECT i, 'bob', '', CASE i WHEN %1 THEN '%2' ELSE 'filler ' || i END, 'PageCo', "
                "datetime('2025-01-01', '+' || i || ' minutes'), 'ops', -1, -1, 0, 2000 + i, 5 FROM n")
            .arg(100 + rows - 1)
            .arg(newest));
}

}  // namespace

TEST_F(ViewsDb, LongWorkKeepsTheFocusWhereTheUserWasAndTellsTheResultThere)
{
    QFile log(dir.path() + "/TWP.log");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("3/5/2024 10:00:00 AM\tgeneral\tDelivery Engine Started\r\n");
    log.close();
    add_history(600, "the needle");
    // The main window stands behind the windows, as it does in the program.
    owner.resize(400, 300);
    owner.show();
    StridingClock striding;

    struct Case {
        const char* what;
        std::function<QWidget*()> open;  // the window, shown and active
        std::function<QWidget*(QWidget*)> on;  // the control the user is on
        std::function<void(QWidget*)> act;
        QString told;  // begins the one text told to the reader; empty: nothing is told
    };
    const auto press = [](QWidget* c) { QTest::keyClick(c, Qt::Key_Space); };
    const auto history = [this] { return open<log_form>(); };
    QPointer<log_form> searched;
    const auto find_window = [&] {
        searched = open<log_form>();
        searched->btnFind->setFocus();
        QTest::keyClick(searched->btnFind, Qt::Key_Space);
        frmFind* f = frmFind::current();
        EXPECT_TRUE(f && QTest::qWaitForWindowActive(f));
        QTest::keyClicks(f->txtFind, "needle");
        return static_cast<QWidget*>(f);
    };
    const Case cases[] = {
        {"Activity Log: Refresh",
         [this] { return open<modem_log_form>(); },
         [](QWidget* w) { return static_cast<modem_log_form*>(w)->btnRefresh; },
         press,
         {}},
        {"Activity Log: Clipboard",
         [this] { return open<modem_log_form>(); },
         [](QWidget* w) { return static_cast<modem_log_form*>(w)->Command3; },
         press,
         {}},
        {"History: Clipboard", history, [](QWidget* w) { return static_cast<log_form*>(w)->btnClipboard; }, press, {}},
        {"History: sort by a header click", history, [](QWidget* w) { return static_cast<log_form*>(w)->Status_Grid; },
         [](QWidget* w) {
             QHeaderView* h = static_cast<QTableView*>(w)->horizontalHeader();
             const QPoint at(h->sectionViewportPosition(kHistMessage) + h->sectionSize(kHistMessage) / 2,
                             h->height() / 2);
             QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
         },
         "Sorted by Message, ascending"},
        {"Find: Enter in the text box", find_window, [](QWidget* w) { return static_cast<frmFind*>(w)->txtFind; },
         [](QWidget* c) { QTest::keyClick(c, Qt::Key_Return); }, "Found: "},
        {"Find: Space on Find Next", find_window, [](QWidget* w) { return static_cast<frmFind*>(w)->btnFindNext; },
         press, "Found: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* w = c.open();
        ASSERT_TRUE(w);
        QWidget* on = c.on(w);
        on->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), on);
        // The work is slow enough for its progress window.
        platform::setClock(&striding);
        const QString hint = described(on);
        twtest::ReaderTellings reader;
        const QStringList visits = focus_visits([&] { c.act(on); });
        platform::setClock(&clock);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w; }))
            << name_of(QApplication::activeWindow()).toStdString();
        EXPECT_EQ(QApplication::focusWidget(), on) << name_of(QApplication::focusWidget()).toStdString();
        for (const QString& v : visits)
            EXPECT_EQ(v, name_of(on)) << "a reader heard another control on the way";
        if (c.told.isEmpty()) {
            EXPECT_EQ(reader.told(), QStringList());
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !reader.told().isEmpty(); }));
            EXPECT_EQ(reader.told().size(), 1) << reader.told().join('|').toStdString();
            EXPECT_TRUE(reader.told().value(0).startsWith(c.told)) << reader.told().value(0).toStdString();
        }
        EXPECT_EQ(described(on), hint);
        if (const QString shots = qEnvironmentVariable("TW_SCREENSHOT_DIR"); !shots.isEmpty())
            w->grab().save(shots + "/after_" + QString(c.what).replace(QRegularExpression("[^A-Za-z]+"), "_") + ".png");
        w->close();
        if (searched)
            searched->close();
        QApplication::processEvents();
    }
}

}  // namespace views_test
