// Every window as a keyboard or screen-reader user meets it, in one walk: the windows of the window
// table (with each job they open for), the main window and the dialogs opened from windows. Each is
// shown offscreen as the program shows it and checked: wide enough for its caption, every button,
// check box, option and label with an access key unique in the window, every control the keyboard
// reaches named for a screen reader, the program's icon.
#include "every_window.h"
#include "mainwin_fixture.h"
#include "twp/core/ui/window_polish.h"
#include "twp/mainwin/help_texts.h"
#include "twp/mainwin/ui/mainwin_icons.h"
#include "twp/mainwin/ui/send_form.h"
#include "twp/mainwin/ui/widget_prompter.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

QChar key_of(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

bool has_letter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A label's text as it is read: no access key mark, no colon after it.
QString plain_label(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    out = out.trimmed();
    while (out.endsWith(':'))
        out.chop(1);
    return out.trimmed();
}

template <class W> QList<W*> own(QWidget* window)
{
    QList<W*> out;
    for (W* w : window->findChildren<W*>())
        if (w->window() == window)
            out << w;
    return out;
}

// The problems a user would meet in one shown window; empty when there are none.
QStringList problems(QWidget* window)
{
    QStringList out;
    const QString where = window->objectName() + ": ";
    if (window->width() < core::caption_width(window->windowTitle()))
        out << where + QString("%1 px wide for the caption \"%2\"").arg(window->width()).arg(window->windowTitle());
    if (window->windowIcon().isNull())
        out << where + "no window icon";

    // Access keys, among the controls shown together (main windows keep the menu bar's). A caption
    // may go without one only when every letter of it is another control's key.
    if (!qobject_cast<QMainWindow*>(window)) {
        QList<std::pair<QWidget*, QString>> captions;
        for (QAbstractButton* b : own<QAbstractButton>(window)) {
            bool composite = false;
            for (QWidget* p = b->parentWidget(); p && p != window; p = p->parentWidget())
                composite = composite || p->inherits("QCalendarWidget") || p->inherits("QTabBar");
            if (!composite && b->isVisibleTo(window) && has_letter(b->text()))
                captions << std::pair<QWidget*, QString>(b, b->text());
        }
        for (QLabel* l : own<QLabel>(window))
            if (l->buddy() && l->isVisibleTo(window) && has_letter(l->text()))
                captions << std::pair<QWidget*, QString>(l, l->text());
        QHash<QChar, QString> keys;
        for (const auto& [w, text] : captions) {
            const QChar k = key_of(text);
            if (k.isNull())
                continue;
            if (keys.contains(k))
                out << where + "access key " + k + " on \"" + text + "\" and \"" + keys[k] + "\"";
            keys.insert(k, text);
        }
        for (const auto& [w, text] : captions) {
            const bool all_taken = std::all_of(
                text.begin(), text.end(), [&](QChar c) { return !c.isLetterOrNumber() || keys.contains(c.toLower()); });
            if (key_of(text).isNull() && !all_taken)
                out << where + "no access key on \"" + text + "\" (" + w->objectName() + ")";
        }
    }

    // Close and Cancel stand at the right end of their row of buttons (the message views' rows,
    // where Cancel cancels messages, and the on-call schedule's keep the order their windows are
    // known by).
    static const QStringList own_rows{"frmOnCallSched", "sched_form", "pending_form",  "sent_form",
                                      "bad_form",       "log_form",   "modem_log_form"};
    if (!own_rows.contains(window->objectName())) {
        const QList<QPushButton*> buttons = own<QPushButton>(window);
        for (QPushButton* b : buttons) {
            const QString caption = QString(b->text()).remove('&');
            if (!b->isVisibleTo(window) || (caption != "Close" && caption != "Cancel"))
                continue;
            const QRect at(b->mapTo(window, QPoint()), b->size());
            for (QPushButton* other : buttons) {
                const QRect o(other->mapTo(window, QPoint()), other->size());
                if (other != b && other->isVisibleTo(window) && qAbs(o.center().y() - at.center().y()) < at.height() / 2
                    && o.left() > at.left())
                    out << where + "\"" + other->text() + "\" right of \"" + b->text() + "\"";
            }
        }
    }
    // List boxes whose text field holds their longest entry with room for the caret.
    for (QComboBox* c : own<QComboBox>(window)) {
        if (!c->isVisibleTo(window))
            continue;
        int widest = 0;
        for (int i = 0; i < c->count(); ++i)
            widest = qMax(widest, c->fontMetrics().horizontalAdvance(c->itemText(i)));
        QStyleOptionComboBox option;
        option.initFrom(c);
        option.editable = c->isEditable();
        const int field =
            c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c).width();
        if (field < widest + 2 * c->fontMetrics().averageCharWidth())
            out << where
                    + QString("list box %1 has %2 px for entries of %3 px").arg(c->objectName()).arg(field).arg(widest);
    }

    // Lists as a screen reader reads them: by their label's text (or a name of their own), with
    // the entry shown as their value; an editable list's text box by the same name.
    QHash<QWidget*, QString> label_text;
    for (QLabel* l : own<QLabel>(window))
        if (l->buddy() && has_letter(l->text()))
            label_text.insert(l->buddy(), plain_label(l->text()));
    for (QComboBox* c : own<QComboBox>(window)) {
        if (!c->isVisibleTo(window))
            continue;
        const QString list = "list box " + c->objectName();
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(c);
        if (!read || read->role() != QAccessible::ComboBox) {
            out << where + list + " is not read as a list box";
            continue;
        }
        const QString name = read->text(QAccessible::Name);
        const QString value = c->lineEdit() ? c->lineEdit()->text() : c->currentText();
        if (!has_letter(name))
            out << where + list + " reads with no name";
        else if (label_text.contains(c) && name != label_text[c])
            out << where + list + " reads as \"" + name + "\", its label says \"" + label_text[c] + "\"";
        if (read->text(QAccessible::Value) != value)
            out << where + list + " reads its value as \"" + read->text(QAccessible::Value) + "\"";
        // The bus carries no value text: a reader reads the entry from the list's text box or text.
        if (QAccessibleTextInterface* text = read->textInterface();
            !c->lineEdit() && (!text || text->text(0, text->characterCount()) != value))
            out << where + list + " gives a screen reader no text for its value";
        if (QLineEdit* edit = c->lineEdit()) {
            QAccessibleInterface* box = QAccessible::queryAccessibleInterface(edit);
            if (read->indexOfChild(box) < 0)
                out << where + list + " does not hold its text box";
            if (box->text(QAccessible::Name) != name)
                out << where + list + ": its text box reads as \"" + box->text(QAccessible::Name) + "\"";
        }
    }

    // Names: every control the keyboard reaches.
    QSet<QWidget*> labelled;
    for (QLabel* l : own<QLabel>(window))
        if (l->buddy() && has_letter(l->text()))
            labelled.insert(l->buddy());
    for (QWidget* w : own<QWidget>(window)) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window) || w->focusProxy())
            continue;
        QWidget* p = w->parentWidget();
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QTabBar*>(w))
            continue;  // parts of a control that names itself
        bool named = has_letter(w->accessibleName());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            named = named || has_letter(b->text());
        // A list box reads out its value as its name: it needs a name of its own.
        else if (!qobject_cast<QComboBox*>(w))
            named = named || labelled.contains(w);
        if (auto* g = qobject_cast<QGroupBox*>(w))
            named = named || has_letter(g->title());
        if (!named)
            out << where + "no name for " + w->metaObject()->className() + " " + w->objectName();
    }
    return out;
}

class WindowWalk : public mainwin_test::MainwinDb {
protected:
    void SetUp() override
    {
        MainwinDb::SetUp();
        core::install_window_polish(mainwin::tool_icon(mainwin::ToolIcon::Program));
        db().execute("INSERT INTO tw_carriers (tw_name) VALUES ('Metro Paging')");
        addRecipient("jdoe", "John Doe");
        addRecipient("ops", "Operations", true);
        db().execute("INSERT INTO tw_groups (tw_group, tw_recipient) VALUES ('ops', 'jdoe')");
    }

    // Shows the window as the program does, checks it and saves a picture when asked to.
    void look(QWidget* w, const QString& picture)
    {
        ASSERT_NE(w, nullptr) << picture.toStdString();
        w->show();
        QTest::qWait(0);
        for (const QString& p : problems(w))
            ADD_FAILURE() << p.toStdString();
        const QString dir = qEnvironmentVariable("TW_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            w->grab().save(dir + "/" + picture + ".png");
        }
        w->hide();
    }
};

TEST_F(WindowWalk, EveryWindowFitsItsCaptionHasAccessKeysAndNames)
{
    core::ComposeModel compose;
    mainwin::send_form main;
    look(&main, "send_form");
    for (const mainwin_test::WindowToOpen& w : mainwin_test::every_window(main, compose, db())) {
        SCOPED_TRACE(w.name.toStdString());
        std::unique_ptr<QWidget> window(w.make());
        look(window.get(), w.name);
    }
}

// Every access key drawn under a label moves the focus to the control the label names, from every
// other control of every window.
TEST_F(WindowWalk, EveryLabelKeyMovesTheFocusToItsControl)
{
    core::ComposeModel compose;
    mainwin::send_form main;
    int pressed = 0;
    for (const mainwin_test::WindowToOpen& w : mainwin_test::every_window(main, compose, db())) {
        SCOPED_TRACE(w.name.toStdString());
        std::unique_ptr<QWidget> window(w.make());
        ASSERT_NE(window, nullptr);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        for (QLabel* l : own<QLabel>(window.get())) {
            const QChar k = key_of(l->text());
            if (k.isNull() || !l->isVisible())
                continue;
            QWidget* buddy = l->buddy();
            if (!buddy) {
                ADD_FAILURE() << "\"" << l->text().toStdString() << "\" has a key and names no control";
                continue;
            }
            if (!buddy->isEnabled() || !buddy->isVisible())
                continue;
            // From wherever the focus stands: every other control of the window.
            for (QWidget* from : own<QWidget>(window.get())) {
                if (from == buddy || buddy->isAncestorOf(from) || !from->isVisible() || !from->isEnabled()
                    || !(from->focusPolicy() & Qt::TabFocus) || from->focusProxy())
                    continue;
                from->setFocus(Qt::TabFocusReason);
                if (QApplication::focusWidget() != from)
                    continue;
                QTest::keyClick(from, Qt::Key(k.toUpper().unicode()), Qt::AltModifier);
                ++pressed;
                QWidget* now = QApplication::focusWidget();
                EXPECT_TRUE(now && (now == buddy || buddy->isAncestorOf(now)))
                    << "Alt+" << QString(k).toStdString() << " on \"" << l->text().toStdString() << "\" from "
                    << from->objectName().toStdString() << " went to "
                    << (now ? now->objectName().toStdString() : "nothing");
            }
        }
        window->hide();
    }
    EXPECT_GT(pressed, 20);
}

// The menu bar's access keys: one letter per item within each menu, every item with one. Where the
// captions themselves give two items one letter (Recipients and Reports on the menu bar, Scheduled
// and Sent in the View menu), both keep it and pressing it again moves on to the other.
TEST_F(WindowWalk, EveryMenuItemHasItsOwnAccessKey)
{
    mainwin::send_form main;
    const QStringList given{"&Recipients|&Reports", "&Scheduled|&Sent"};
    QStringList shared;
    std::function<void(const QString&, const QList<QAction*>&)> walk = [&](const QString& where,
                                                                           const QList<QAction*>& items) {
        QMap<QChar, QStringList> keys;
        for (QAction* a : items) {
            if (a->isSeparator() || a->text().isEmpty())
                continue;
            const QChar k = key_of(a->text());
            if (k.isNull())
                ADD_FAILURE() << where.toStdString() << ": no access key on \"" << a->text().toStdString() << "\"";
            else
                keys[k] << a->text();
            if (a->menu())
                walk(a->text(), a->menu()->actions());
        }
        for (const QStringList& texts : keys)
            if (texts.size() > 1)
                shared << texts.join('|');
    };
    walk("menu bar", main.menuBar()->actions());
    shared.sort();
    EXPECT_EQ(shared, given);
}

TEST_F(WindowWalk, MessageBoxesAreWideEnoughForTheirTitles)
{
    mainwin::WidgetPrompter boxes;
    for (const char* title : {"Carrier Added", "Recipient Added", "Help not available", "Scan for modems"}) {
        SCOPED_TRACE(title);
        int width = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            width = box->width();
            box->accept();
        });
        boxes.ask({title, "Done.", platform::Buttons::Ok, platform::Icon::Information});
        EXPECT_GE(width, core::caption_width(title));
    }
}

// Where each line's keys begin in the box's text as the box lays it out.
std::vector<qreal> key_columns(const QLabel* label, const QString& text)
{
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
        doc.setHtml(label->text());
    else
        doc.setPlainText(label->text());
    doc.documentLayout()->documentSize();  // lays the text out
    std::vector<qreal> out;
    int from = 0;
    for (const QString& line : text.split("\r\n", Qt::SkipEmptyParts)) {
        const QStringList cells = line.split('\t', Qt::SkipEmptyParts);
        const QTextCursor action = doc.find(cells.first(), from);
        const QTextCursor keys = doc.find(cells.last(), action.selectionEnd());
        if (action.isNull() || keys.isNull())
            return {};
        from = keys.selectionEnd();
        const QTextBlock block = doc.findBlock(keys.selectionStart());
        const int at = keys.selectionStart() - block.position();
        const QTextLine row = block.layout()->lineForTextPosition(at);
        if (!row.isValid())
            return {};
        out.push_back(doc.documentLayout()->blockBoundingRect(block).x() + row.cursorToX(at));
    }
    return out;
}

TEST_F(WindowWalk, ShortcutListsLineUpTheirColumns)
{
    mainwin::WidgetPrompter boxes;
    for (const QString& text : {mainwin::keyboard_shortcuts_text(), mainwin::mouse_shortcuts_text()}) {
        std::vector<qreal> columns;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            if (const QLabel* label = box->findChild<QLabel*>("qt_msgbox_label"))
                columns = key_columns(label, text);
            box->accept();
        });
        boxes.ask({"Shortcuts", text, platform::Buttons::Ok, platform::Icon::None});
        ASSERT_EQ(columns.size(), size_t(text.count("\r\n")));
        for (qreal x : columns)
            EXPECT_NEAR(x, columns.front(), 0.5);
        EXPECT_GT(columns.front(), 0);
    }
}

}  // namespace
