/*
 * Shows a report one page at a time on one canvas inside a scroll area. place() turns the paper
 * size in twips and the zoom into canvas pixels; painting derives its scale from those pixels and
 * calls the function given to setPages. Paging and refreshing both end in tell_page, for screen
 * readers.
 */
#include "twp/reports/ui/page_view.h"

#include "twp/core/ui/tell_reader.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

namespace reports {

class PageView::Canvas : public QWidget {
public:
    // Qt does not clear the canvas before painting with this attribute, so paintEvent must fill
    // all of it, even with nothing to draw.
    explicit Canvas(PageView& view) : QWidget(&view), m_view(view) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (!m_view.m_paint)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(double(width()) / m_view.m_paper.width(), double(height()) / m_view.m_paper.height());
        m_view.m_paint(p, m_view.m_page);
    }

private:
    PageView& m_view;
};

PageView::PageView(QWidget* parent) : QScrollArea(parent), m_canvas(new Canvas(*this))
{
    setBackgroundRole(QPalette::Dark);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setWidget(m_canvas);
    setWidgetResizable(false);
    setFocusPolicy(Qt::StrongFocus);
}

void PageView::setPages(std::function<void(QPainter&, int)> paint, std::function<int()> pages, QSize paperTwips)
{
    m_paint = std::move(paint);
    m_pages = std::move(pages);
    if (paperTwips.isValid() && !paperTwips.isEmpty())
        m_paper = paperTwips;
    place();
    tell_page();
}

// An empty report still counts as one page; 0 means no page source is set.
int PageView::pageCount() const { return m_pages ? std::max(1, m_pages()) : 0; }

void PageView::setCurrentPage(int page)
{
    const int last = std::max(1, pageCount());
    m_page = std::clamp(page, 1, last);
    verticalScrollBar()->setValue(0);
    m_canvas->update();
    tell_page();
}

void PageView::zoomIn()
{
    // Were the fit left on, place() would overwrite the new zoom at once.
    m_fit = false;
    m_zoom = std::min(m_zoom * 1.25, 8.0);
    place();
}

void PageView::zoomOut()
{
    m_fit = false;
    m_zoom = std::max(m_zoom / 1.25, 0.1);
    place();
}

void PageView::fitToWidth()
{
    m_fit = true;
    place();
}

void PageView::updatePreview()
{
    m_page = std::clamp(m_page, 1, std::max(1, pageCount()));
    m_canvas->update();
    tell_page();
}

QString PageView::pageShown() const
{
    const int pages = pageCount();
    return pages > 0 ? QStringLiteral("Page %1 of %2").arg(m_page).arg(pages) : QString();
}

void PageView::tell_page()
{
    const QString told = pageShown();
    // showPreview refreshes and then sets the page, which can bring the same text twice in a row.
    if (told == m_told)
        return;
    m_told = told;
    // The window opening sends a reader many events at once, among which a telling is lost: the
    // page is told once the focus has come into the window, after the reader has read it.
    core::tell_reader_on_focus(window(), told);
}

void PageView::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    if (m_fit)
        place();
}

void PageView::place()
{
    // A twip is 1/1440 inch: the page at the screen's resolution, zoomed.
    const double natural = double(logicalDpiX()) * m_paper.width() / 1440.0;
    // At 96 dpi the default paper is 816 pixels wide, so a viewport of 1240 gives (1240 - 16) /
    // 816 = 1.5 and a canvas of 1224 by 1584. The fitted value stays in m_zoom, where zoomIn and
    // zoomOut pick it up.
    if (m_fit)
        m_zoom = std::max(0.1, double(viewport()->width() - 16) / natural);
    const int w = std::max(1, int(natural * m_zoom));
    const int h = std::max(1, int(double(w) * m_paper.height() / m_paper.width()));
    m_canvas->resize(w, h);
    m_canvas->update();
}

}  // namespace reports
