#include "twp/reports/ui/preview_control.h"

#include "twp/core/ui/window_procs.h"

#include <QPrintPreviewWidget>
#include <QPrinter>

namespace reports {

void PreviewControl::paintOn(QPrinter& printer)
{
    m_failed = !paint_pages(printer, document(), 1, std::max(1, Pages()));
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
    m_failed = !paint_pages(m_printer, document(), startPage, endPage);
}

}  // namespace reports
