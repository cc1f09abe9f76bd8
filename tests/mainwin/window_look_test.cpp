// The main window and its dialogs at several sizes: every control inside the window, the parts
// that must not overlap apart, and (with TW_SCREENSHOT_DIR set) pictures for a look by eye.
#include "mainwin_fixture.h"
#include "twp/mainwin/ui/counter_bar.h"
#include "twp/mainwin/ui/frm_adhoc.h"
#include "twp/mainwin/ui/frm_schedule.h"
#include "twp/mainwin/ui/message_box_edit.h"
#include "twp/mainwin/ui/quick_button.h"
#include "twp/mainwin/ui/send_form.h"
#include "twp/settings/ui/password_prompts.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QToolTip>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace core;
using namespace intake;
using namespace mainwin;

namespace {

// Renders the widget on every call, so a picture that comes out null fails the test even when no
// directory is set; only writing the PNG depends on TW_SCREENSHOT_DIR.
void save(QWidget& w, const QString& name)
{
    const QImage picture = w.grab().toImage();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    const QString dir = qEnvironmentVariable("TW_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        picture.save(dir + "/" + name + ".png");
    }
}

// Fills the recipients after the base SetUp and before a test body builds its window: nine plain
// entries from the table, then three added with extra flags, twelve in all.
class WindowLook : public mainwin_test::MainwinDb {
protected:
    void SetUp() override
    {
        MainwinDb::SetUp();
        const char* people[][2] = {{"jdoe", "John Doe"},        {"asmith", "Anna Smith"}, {"bwong", "Bill Wong"},
                                   {"cgarcia", "Carla Garcia"}, {"dlee", "David Lee"},    {"epatel", "Esha Patel"},
                                   {"fmorris", "Frank Morris"}, {"gkim", "Grace Kim"},    {"hnovak", "Hana Novak"}};
        for (auto& p : people)
            addRecipient(p[0], p[1]);
        addRecipient("ops", "Operations", true);
        addRecipient("oncall", "On-Call Engineers", true);
        addRecipient("field", "Field Technician", false, true);
    }
};

TEST_F(WindowLook, MainWindowAtSeveralSizes)
{
    send_form w;
    core::show_users();
    w.show();
    // An item view takes its mouse events on the viewport, and visualRect() answers in viewport
    // coordinates, so the click goes there and not to the view. The window is shown first so that
    // the row has a place to click.
    QTest::mouseClick(w.unpicked->viewport(), Qt::LeftButton, {},
                      w.unpicked->visualRect(core::unpicked_list().index(2)).center());
    core::picked_list().add(core::make_adhoc_pick(core::unpicked_list().item(0), "555-0142"));
    w.message->setPlainText("Database server db1 is not answering. Please check the replication link.");
    w.sbrCounters->setCount(2, 0);
    w.sbrCounters->setCount(3, 2);
    w.sbrCounters->setCount(4, 14);
    w.sbrCounters->setCount(5, 1);
    w.fDialerStatus->setText("Sending to\nJohn Doe");

    // Read before the first resize, so the loop starts with the tightest layout the window allows.
    const QSize minimum = w.minimumSize();
    for (const QSize size : {minimum, QSize(760, 560), QSize(1100, 760)}) {
        w.resize(size);
        // Lets the events pending after the resize run, so the geometry read below belongs to the
        // new size.
        QTest::qWait(0);
        const QRect canvas = w.centralWidget()->rect();
        // geometry() is relative to the parent, so only direct children can be compared with the
        // central widget's own rectangle; deeper ones would be measured from another origin.
        for (QWidget* c : w.centralWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (c->isVisible()) {
                EXPECT_TRUE(canvas.contains(c->geometry())) << c->objectName().toStdString() << " at " << size.width();
            }
        }
        // Compares rectangles as they stand, which means something only for two widgets with the
        // same parent. Touching is allowed: with x from 0 to 9 and x from 10 to 19, two neighbours
        // do not intersect.
        auto apart = [&](QWidget* a, QWidget* b) {
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << a->objectName().toStdString() << " / " << b->objectName().toStdString() << " at " << size.width();
        };
        apart(w.unpicked, w.picked);
        apart(w.picked, w.tbrClearRecipients);
        apart(w.message, w.tbrClearMessage);
        apart(w.message, w.btnProg[0]);
        apart(w.btnProgMore, w.send);
        apart(w.sbrCounters, w.send);
        apart(w.tbrSchedule, w.send);
        apart(w.lblCC, w.cc);
        apart(w.Label1, w.lblCC);
        // Pairs each button with the next one. Writing i + 1 < size() keeps the last index in
        // range and, unlike size() - 1, cannot wrap round when there are no buttons.
        for (size_t i = 0; i + 1 < w.btnProg.size(); ++i)
            apart(w.btnProg[i], w.btnProg[i + 1]);
        apart(w.btnProg[4], w.btnProgMore);
        // A label narrower than its size hint would cut its text.
        EXPECT_GE(w.Label3->width(), w.Label3->sizeHint().width());
        save(w, QString("send_form_%1x%2").arg(size.width()).arg(size.height()));
    }
}

TEST_F(WindowLook, QuickButtonCutsALongDescriptionAtItsEndAndTellsItWhole)
{
    send_form w;
    w.resize(760, 560);
    w.show();
    QTest::qWait(0);
    const QString longer = QStringLiteral("Database server down: call the on-call engineer");
    auto* b = qobject_cast<QuickButton*>(w.btnProg[0]);
    ASSERT_NE(b, nullptr);
    b->setText(longer);
    EXPECT_EQ(b->text(), longer);
    const QString shown = b->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // chopped(1) drops the ellipsis, a single QChar, and what is left must be the beginning of the
    // full text: "Database ser…" would leave "Database ser".
    EXPECT_TRUE(longer.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LT(b->fontMetrics().horizontalAdvance(shown), b->width());
    // The help event is sent directly instead of waiting for a hover; sendEvent() returns after it
    // is handled, so the tooltip text can be read at once.
    QHelpEvent tip(QEvent::ToolTip, b->rect().center(), b->mapToGlobal(b->rect().center()));
    QApplication::sendEvent(b, &tip);
    EXPECT_EQ(QToolTip::text(), longer);

    b->setText(QStringLiteral("Prog 1"));  // one that fits is shown whole
    EXPECT_EQ(b->shownText(), "Prog 1");
}

TEST_F(WindowLook, Dialogs)
{
    // Declared before the dialog, so it is destroyed after it.
    core::ScheduleState held;
    frmSchedule schedule(held);
    // show() returns at once, where exec() would wait for someone to close the dialog.
    schedule.show();
    save(schedule, "frmSchedule");
    frmAdhoc adhoc;
    adhoc.show();
    save(adhoc, "frmAdhoc");
    settings::frmAppPassword app("A password is required for the setup screens");
    app.show();
    save(app, "frmAppPassword");
    settings::frmDBPassword dbw;
    dbw.show();
    save(dbw, "frmDBPassword");
}

}  // namespace
