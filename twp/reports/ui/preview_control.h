#pragma once
// The print control on paper and screen: the document control whose Preview shows the pages in a
// print preview widget and whose PrintDoc prints them on the printer the options dialog chose,
// without asking anything.
#include "twp/reports/report_document.h"
#include "twp/reports/ui/page_painter.h"
#include "twp/reports/ui/page_view.h"

class QPainter;
class QPrinter;

namespace reports {

class PreviewControl : public DocumentControl {
public:
    // The body rows go to a spool: the pages are read back from it one at a time.
    explicit PreviewControl(QPrinter& printer) : DocumentControl(kRowTwips, Keep::Spooled), m_printer(printer) {}

    QPrinter& printer() { return m_printer; }
    // The widget that shows the preview (the report window's); none for a report printed unseen.
    // It draws one page at a time, when it shows it.
    void setPreviewWidget(PageView* w);
    bool lastPrintFailed() const { return m_end == PaintEnd::Failed; }
    bool lastPrintStopped() const { return m_end == PaintEnd::Stopped; }
    // Tells the user that the last print failed, and why when known (a file that could not be
    // written, named).
    void tellFailure() const;
    // Told how far a print is between its pages (a progress window with Stop); none: no progress.
    void setTick(std::function<bool(double)> tick) { m_tick = std::move(tick); }

protected:
    void showPreview(int page) override;
    void print(int startPage, int endPage) override;

private:
    QPrinter& m_printer;
    PageView* m_widget = nullptr;
    PaintEnd m_end = PaintEnd::Painted;
    std::function<bool(double)> m_tick;
    QString m_failure;
};

}  // namespace reports
