#pragma once
// Work that holds the program for a while without a way to stop it half way (the compaction of
// the databases at start-up): it runs on a thread of its own while a window says what is being
// done, so the screen is not left empty and the window answers meanwhile. The window has no Stop
// button and Escape does not close it; a screen reader reads the text as its name.
#include <QString>
#include <functional>

class QWidget;

namespace core {

// Runs work, showing text over `over` (or on its own) until it is done. An exception work throws
// is raised again here, on the caller's thread. work must not touch windows.
void run_showing(QWidget* over, const QString& title, const QString& text, const std::function<void()>& work);

// The same without a window, for work that is mostly over before a window could show (a file put
// in place, a spool's file let go) but that the window's thread must not sit in: the windows go
// on answering meanwhile, user input held back until the work is done (it then reaches its window).
void run_aside(const std::function<void()>& work);

}  // namespace core
