#include "twp/reports/ui/preview_control.h"

#include "twp/core/ui/window_procs.h"

#include <QPrinter>

namespace reports {

void PreviewControl::setPreviewWidget(PageView* w)
{
    m_widget = w;
    if (!w)
        return;
    const PageGeometry g = page_geometry(document().printer.paper, document().printer.orientation);
    w->setPages([this](QPainter& p, int page) { paint_page(p, document(), page); }, [this] { return Pages(); },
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
    core::claim_print_file(m_printer);
    m_end = paint_pages(m_printer, document(), startPage, endPage, m_tick);
}

}  // namespace reports
