#include "twp/reports/ui/preview_control.h"

#include <QPrintPreviewWidget>
#include <QPrinter>

namespace reports {

void PreviewControl::paintOn(QPrinter& printer)
{
    m_end = paint_pages(printer, document(), 1, std::max(1, Pages()), m_tick);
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
    m_end = paint_pages(m_printer, document(), startPage, endPage, m_tick);
}

}  // namespace reports
