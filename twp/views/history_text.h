#pragma once
// The history as one text of fixed-width columns, for the printer and the clipboard: a line of
// titles, a line of dashes under them, then one line per row in the list's order. Each of the
// first five cells fills a field of its width (cut when longer) and one blank; the message follows
// uncut. Every line ends with CR LF.
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace core {
class TableModel;
}

namespace views {

enum class HistoryTextForm {
    Print,  // fields 20, 20, 10, 35, 35
    Clipboard,  // fields 20, 20, 10, 40, 40
};

struct HistoryLine {
    QString requested, sent, status, to, from, message;
};

// The history's text a line at a time, for a list walked rather than held: the two heading lines,
// each with its CR LF (the rows follow through append_history_line_utf8).
QString history_heading(HistoryTextForm form);
// The lines without their line ends, for a printer that places each line itself.
std::vector<QString> history_heading_lines(HistoryTextForm form);
QString history_row_text(HistoryTextForm form, const HistoryLine& row);

// A row's line and its CR LF as UTF-8 (converted as QString::toUtf8 converts it), added to the
// end of `out` without the line being built first: a copy of the whole history adds millions of
// lines.
void append_history_line_utf8(QByteArray& out, HistoryTextForm form, const HistoryLine& row);

// The history model's rows as the cells of the text (the heading not included), in the model's
// order, read from the database: a slice at a time with tick(share done) between slices when
// there is a tick (false from it stops the walk, and this answers false), else in one walk.
bool history_rows(const core::TableModel& model, const std::function<void(const HistoryLine&)>& sink,
                  const std::function<bool(double)>& tick = {});

}  // namespace views
