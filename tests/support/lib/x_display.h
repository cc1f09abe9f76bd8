#pragma once
// A private X display for driving a real program's windows as a user does: an Xvfb server of its
// own (no window manager, so the program's modal windows take the keyboard focus themselves) and
// key presses through the X test extension, which reach the program exactly as typed keys do. The
// client libraries are loaded at run time, so the test support builds without their headers.
#include "tests/support/lib/xvfb.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace twtest {

class XDisplay {
public:
    XDisplay();
    ~XDisplay();

    // False, with a reason in error(), when the server or the client libraries are missing.
    bool isValid() const { return m_display != nullptr; }
    QString error() const { return m_error; }
    // For the DISPLAY of the program under test (":N").
    QString name() const { return m_name; }

    // Titles of the top-level windows shown on the screen that have one.
    QStringList titles();
    bool hasWindow(const QString& title) { return titles().contains(title); }
    // Top-level windows shown on the screen, titled or not (menus and lists are untitled ones).
    int viewableWindows();
    // The title of the window holding the keyboard focus (empty when it has none), and its id (0
    // when none), which tells apart two windows of one title.
    QString focusTitle();
    quint64 focusId();
    // Gives the keyboard focus to the shown window of that title; false when there is none.
    bool focus(const QString& title);
    // Changes the title of the shown window of that title (as another program may: the program
    // sees a property change, which comes after every key sent before); false when there is none.
    bool rename(const QString& title, const QString& newTitle);

    // One key by its X name ("Return", "Tab", "a", "F4"), with modifiers held ("Alt_L",
    // "Shift_L", "Control_L").
    void key(const QString& keysym, const QStringList& modifiers = {});
    // Text as typed on a US keyboard: letters, digits, blanks and . - _ , @ : / #.
    void type(const QString& text);

private:
    struct Api;
    std::unique_ptr<Api> m_api;
    Xvfb m_server;
    void* m_display = nullptr;
    QString m_name;
    QString m_error;
};

}  // namespace twtest
