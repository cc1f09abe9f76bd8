#pragma once
// The pictures of the main window's toolbars and of the program, drawn at run time so that the
// program carries no image files.
#include <QIcon>

namespace mainwin {

enum class ToolIcon {
    CancelAll,  // a stop sign
    Scheduled,  // a clock
    Pending,  // an hourglass
    Sent,  // a tick
    Bad,  // a warning triangle
    History,  // a book
    ActivityLog,  // a page of lines
    ActivityMonitor,  // a screen with a trace
    ClearMessage,  // an eraser
    ClearRecipients,  // people with a minus
    Schedule,  // a calendar page
    Program  // the program: a pager
};

QIcon tool_icon(ToolIcon which);

}  // namespace mainwin
