/*
 * Keeps the fixed settings of the message list windows in one static table and hands out a row by
 * kind; the reference stays valid for the rest of the run.
 */
#include "twp/views/view_kinds.h"

namespace views {

const ViewSpec& view_spec(ViewKind kind)
{
    static const ViewSpec specs[] = {
        {ViewKind::Scheduled, "sched_form", "Scheduled Messages", "sched", "sched_sort_order", 1, 9495, 2985, 6300, 7,
         false, "Scheduled", "sent as float"},
        {ViewKind::Pending, "pending_form", "Pending Messages", "pend", "pend_sort_order", 2, 9495, 2985, 5400, 6,
         false, "Requested", "requested as float"},
        {ViewKind::Sent, "sent_form", "Sent Messages", "sent", "sent_sort_order", 3, 9495, 3000, 5400, 6, true, "Sent",
         "sent as float"},
        {ViewKind::Bad, "bad_form", "Bad Messages", "bad", "bad_sort_order", 4, 9495, 3000, 5400, 6, false, "Requested",
         "requested as float"},
        {ViewKind::History, "log_form", "Message History", "history", "list_sort_order", 5, 9495, 5145, 9500, 8, false,
         "Requested", "Requested as Float"},
    };
    // The kind's number is the index, so the rows must follow the order of ViewKind: Sent is 2 and
    // finds the third row.
    return specs[int(kind)];
}

}  // namespace views
