#pragma once
// Where the views print: the printer the user picks in the printer dialog. Tests put a PDF writer
// in its place, so a print ends in a file that can be read back.
#include "twp/core/ui/print_file.h"

#include <QPainter>
#include <QString>
#include <functional>
#include <memory>

class QPagedPaintDevice;
class QWidget;

namespace views {

// A device to print on, or nullptr when the user cancelled the dialog.
using PrinterChooser = std::function<std::unique_ptr<QPagedPaintDevice>(QWidget* parent)>;
// nullptr restores the printer dialog.
void set_printer_chooser(PrinterChooser chooser);
std::unique_ptr<QPagedPaintDevice> choose_printer(QWidget* parent);

// Prints plain text a line at a time, in a fixed-pitch font of the given size with half-inch
// margins, as one job: each line is drawn as it comes and a full page is handed on before the next
// begins, so a long history or log is never held whole. A line wider than the page goes on over
// the next printed lines, broken at a blank (views::printed_lines). A printer that prints to a
// file writes the file through core::PrintFile: one that cannot be written is refused at once, the
// user told why, and nothing is printed.
class LinePrinter {
public:
    LinePrinter(QPagedPaintDevice& chosen, const QString& family, int points);
    ~LinePrinter();
    LinePrinter(const LinePrinter&) = delete;
    LinePrinter& operator=(const LinePrinter&) = delete;

    // Whether the print was refused before it began (the user has been told why).
    bool refused() const { return m_refused; }
    void add(const QString& line);
    // Ends the job. False, after one message, when the printer reported an error.
    bool finish();
    // Ends the job without printing it (where the device can take it back).
    void abort();

    int pages() const { return m_pages; }
    int columns() const { return m_columns; }

private:
    core::PrintFile m_file;  // before the painter, which ends first
    QPainter m_painter;
    int m_columns = 1;
    int m_lines_per_page = 1;
    int m_line_height = 1;
    int m_ascent = 0;
    int m_row = 0;  // lines drawn on the current page
    int m_pages = 0;
    bool m_finished = false;
    bool m_refused = false;
};

}  // namespace views
