#pragma once
// Draws the pages of a report document with QPainter: on a printer or a PDF writer, and in the
// print preview. The page takes the paper and orientation of the document's printer set-up; the
// text is the system's sans-serif font at 8.25 points.
#include "twp/reports/report_document.h"

#include <QFont>
#include <functional>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace reports {

// The height of a row in twips (the font's line, a little spaced); the paginator and the painter
// both use it, so the preview, the page count and the printout agree.
constexpr int kRowTwips = 240;

QFont report_font();

// Sets the device's page to the document's paper and orientation, without margins of its own.
void set_up_page(QPagedPaintDevice& device, const PrinterSetup& setup);
// The paper code of a printer's present page size (a Windows paper code; Letter when unknown) and
// its orientation (0 portrait, 1 landscape).
PrinterSetup printer_setup(const QPrinter& printer);

enum class PaintEnd { Painted, Stopped, Failed };
// Draws pages first..last (1-based, cut to the document) on the device, laying out one page at a
// time. tick (how far, 0 to 1) runs between pages every few tens of milliseconds, and, given one,
// while the end of the painting is put out on a thread of its own (core::end_painting); when it
// answers false the painting ends there (Stopped). Failed when the device could not be painted on.
PaintEnd paint_pages(QPagedPaintDevice& device, const DocumentView& doc, int first, int last,
                     const std::function<bool(double)>& tick = {});
// Draws page `page` alone on a painter already scaled to twips (the report window's page).
void paint_page(QPainter& p, const DocumentView& doc, int page);

}  // namespace reports
