#pragma once
// What every sender tells the user while it works: detail lines for the activity monitor and the
// log, the main window's status line, and whether the main window is still there (a sender stops
// between messages once it is gone). Failures of the window link go to the sender's error routine.
#include <QString>

namespace twpdial::report {

void detail(const QString& line);
void status(const QString& procedure, const QString& text);
bool mainWindowExists(const QString& procedure);

}  // namespace twpdial::report
