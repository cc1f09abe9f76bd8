#include "twp/reports/ui/preview_control.h"

#include "platform/seams/prompt.h"
#include "twp/core/ui/busy_window.h"
#include "twp/core/ui/print_file.h"

#include <QPrinter>

namespace reports {

void PreviewControl::setPreviewWidget(PageView* w)
{
    m_widget = w;
    if (!w)
        return;
    const PageGeometry g = page_geometry(document().printer.paper, document().printer.orientation);
    w->setPages([this](QPainter& p, int page) { paint_page(p, view(), page); }, [this] { return Pages(); },
                QSize(g.width, g.length));
}

void PreviewControl::showPreview(int page)
{
    if (!m_widget)
        return;
    m_widget->updatePreview();
    m_widget->setCurrentPage(page);
}

void PreviewControl::print(int startPage, int endPage)
{
    m_printer.setFullPage(true);
    m_failure.clear();
    // A PDF file is had before the first page, or the print refused with why; it goes in place of
    // the one chosen only when whole: a print stopped or failed leaves no part of a report behind,
    // and a file already there as it was.
    core::PrintFile file(m_printer);
    if (!file.open()) {
        m_failure = file.errorString();
        m_end = PaintEnd::Failed;
        return;
    }
    m_end = paint_pages(file.device(), view(), startPage, endPage, m_tick);
    if (m_end != PaintEnd::Painted)
        return;
    // Made safe on disk, the file of a long report takes a good part of a second and more on a
    // busy machine (its pages that were not yet written out): the windows answer meanwhile.
    bool committed = false;
    core::run_aside([&file, &committed] { committed = file.commit(); });
    if (!committed) {
        m_failure = file.errorString();
        m_end = PaintEnd::Failed;
    }
}

void PreviewControl::tellFailure() const
{
    const QString text = QStringLiteral("The report could not be printed");
    platform::msgbox(m_failure.isEmpty() ? text : text + QStringLiteral(": ") + m_failure, platform::Buttons::Ok,
                     QStringLiteral("Report Not Printed"), platform::Icon::Warning);
}

}  // namespace reports
