// The ad-hoc prompt: what Apply and Close leave for the main window.
#include "mainwin_fixture.h"
#include "twp/mainwin/ui/frm_adhoc.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace core;
using namespace mainwin;

namespace {

// Each showing of the prompt goes through run(), which queues the typing and the button press,
// then opens the prompt and hands back its return value. The caption test builds the form directly
// and never shows it.
class AdhocPrompt : public mainwin_test::MainwinDb {
protected:
    // Shows the prompt, types `text` and presses the button; answers what it left.
    QString run(const QString& text, bool apply)
    {
        // Queued before the prompt opens, because ask_adhoc_pin holds this thread until a button
        // ends it; the zero timer fires inside the prompt's own event loop.
        QTimer::singleShot(0, [text, apply] {
            auto* w = qobject_cast<frmAdhoc*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            QTest::keyClicks(w->fpin, text);
            QTest::mouseClick(apply ? w->btnApply : w->btnCancel, Qt::LeftButton);
        });
        return ask_adhoc_pin(nullptr);
    }
};

TEST_F(AdhocPrompt, ApplyTakesUpTo40CharactersUntrimmed)
{
    // 41 sevens are typed and 40 come back: the last key is dropped.
    EXPECT_EQ(run(QString(41, '7'), true), QString(40, '7'));
    EXPECT_EQ(run("  ", true), "  ");
    EXPECT_EQ(run("", true), "");
    EXPECT_EQ(run("555-1212", false), "");
}

TEST_F(AdhocPrompt, Captions)
{
    frmAdhoc w;
    EXPECT_EQ(w.windowTitle(), "Ad-Hoc Entry Screen");
    EXPECT_EQ(w.Label1->text(),
              "You have chosen an Ad-Hoc user.  Please enter an ID/PIN number for the recipient you want to page.");
    EXPECT_EQ(w.Label2->text(), "PIN/ID");
    EXPECT_EQ(w.btnApply->text(), "Apply");
    EXPECT_EQ(w.btnCancel->text(), "Close");
    EXPECT_TRUE(w.btnApply->isDefault());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
}

}  // namespace
