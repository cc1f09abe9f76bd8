#pragma once
// Where the views print: the printer the user picks in the printer dialog. Tests put a PDF writer
// in its place, so a print ends in a file that can be read back.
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

// Prints plain text in a fixed-pitch font of the given size with half-inch margins, page after
// page, as one job. False, after one message, when the printer reported an error.
bool print_plain_text(QPagedPaintDevice& device, const QString& text, const QString& family, int points);

}  // namespace views
