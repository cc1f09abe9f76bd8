/*
 * Builds the two shortcut lists of the Help menu as plain text. Each public function passes a
 * fixed table of actions, tab counts and keys to one shared formatter, which joins the rows in
 * table order into a single string. Nothing is cached or shared, so the text is built afresh on
 * each call.
 */
#include "twp/mainwin/help_texts.h"

#include <initializer_list>

namespace mainwin {

namespace {

struct Line {
    const char* action;
    // Set by hand for each row: nothing works it out from the action's length, so a reworded
    // action may need another count.
    int tabs;
    const char* keys;
};

QString lines(std::initializer_list<Line> list)
{
    QString text;
    // {"Send Message", 3, "Ctrl-S"} gives the action, three tabs, the keys and CR LF. The last row
    // gets its line break too.
    for (const Line& l : list)
        text += QLatin1String(l.action) + QString(l.tabs, u'\t') + QLatin1String(l.keys) + QStringLiteral("\r\n");
    return text;
}

}  // namespace

QString keyboard_shortcuts_text()
{
    return lines({
        {"Abort All Messages", 3, "Ctrl-A"},
        {"Send Message", 3, "Alt-Enter"},
        {"Send Message", 3, "Ctrl-S"},
        {"Erase Recipients and Message", 2, "Ctrl-E"},
        {"Set Focus to Recipient List", 2, "Ctrl-R"},
        {"Set Focus to Message Text", 2, "Ctrl-T"},
        {"Show All Preset Messages", 2, "Ctrl-P"},
        {"Select Preset Message (1-9)", 2, "Ctrl-(1-9)"},
        {"Filter Recipients", 3, "Ctrl-F"},
    });
}

QString mouse_shortcuts_text()
{
    return lines({
        {"Abort All Messages", 2, "Right-Click on Pend"},
        {"View Scheduled Messages", 1, "Click on Sched"},
        {"View Pending Messages", 1, "Click on Pend"},
        {"View Sent Messages", 2, "Click on Sent"},
        {"View Bad Messages", 2, "Click on Bad"},
        {"Program Preset Message", 1, "Right-Click on Prog1-Prog5"},
        {"Filter Recipient List", 2, "Right-Click on Recipient List"},
        {"Show Recipient Details", 1, "Shift-Click on Recipient"},
        {"Show Group Details", 2, "Shift-Click on Group"},
        {"Spell Check Message", 2, "Double-Click on Message Text"},
        {"Set Focus to Recipient List", 1, "Click on Recipients Heading"},
        {"Autoscroll Monitor Log", 1, "Right-Click in Activity Monitor"},
    });
}

}  // namespace mainwin
