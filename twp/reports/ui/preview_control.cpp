#include "twp/reports/ui/preview_control.h"

#include "platform/folders/saved_file.h"
#include "twp/core/ui/busy_window.h"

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
    const QString target = m_printer.outputFormat() == QPrinter::PdfFormat ? m_printer.outputFileName() : QString();
    if (target.isEmpty()) {
        m_end = paint_pages(m_printer, view(), startPage, endPage, m_tick);
        return;
    }
    // A PDF file is written under a temporary name beside the one chosen and put in its place only
    // when whole: a print stopped or failed leaves no part of a report behind, and a file already
    // there as it was.
    platform::folders::SavedFile file(target);
    if (!file.open()) {
        m_end = PaintEnd::Failed;
        return;
    }
    m_printer.setOutputFileName(file.temporaryPath());
    m_end = paint_pages(m_printer, view(), startPage, endPage, m_tick);
    m_printer.setOutputFileName(target);
    if (m_end != PaintEnd::Painted)
        return;
    // Made safe on disk, the file of a long report takes a good part of a second and more on a
    // busy machine (its pages that were not yet written out): the windows answer meanwhile.
    bool committed = false;
    core::run_aside([&file, &committed] { committed = file.commit(); });
    if (!committed)
        m_end = PaintEnd::Failed;
}

}  // namespace reports
