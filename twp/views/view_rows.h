#pragma once
// What the message list windows read and show: the query of each window (as bound SQL over the
// shared table model) and the texts of its cells.
//
// A queue view shows one state of the queue; the Bad, Pending and Sent views only this run's
// rows (transaction number above the start-up mark), the Scheduled view waiting rows of any run;
// none shows rows addressed to twpscreen. The history shows every row. The recipient's full name
// is looked up in the same query (case-blind, as the database compares names), so a view reads one
// query however many rows it shows.
#include "twp/core/table_model.h"
#include "twp/views/view_kinds.h"

#include <QString>
#include <QVariant>

namespace views {

// A stored date ('YYYY-MM-DD HH:MM:SS' text, or a date) in the general date form of the system
// locale: the short date and the long time, the date alone at exactly midnight; empty without a
// value.
QString date_text(const QVariant& stored);
// The same date as a count of days since 30 December 1899, the time as the fraction, in general
// number form (up to 15 significant digits); "0" without a value.
QString day_number_text(const QVariant& stored);
// Tabs, carriage returns and line feeds each become one blank; nothing is cut.
QString clean_message(const QString& text);
// The history's status word from the three flags (a flag without value counts as not set).
QString status_word(bool sent, bool error, bool scheduled);

// The rows and columns of a window (columns as sort_orders.h numbers them). The id column is the
// model's unique column.
core::TableQuery view_query(ViewKind kind, long startup_mark);

// The change query's condition of a queue view (rows of the view), with its parameters.
QString view_condition(ViewKind kind);

}  // namespace views
