#include "twp/reports/ui/page_painter.h"

#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "twp/core/ui/painting_end.h"
#include "twp/reports/paginator.h"

#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <malloc.h>
#include <optional>

namespace reports {

QFont report_font()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setStyleHint(QFont::SansSerif);
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Sans Serif")});
    f.setPointSizeF(8.25);
    return f;
}

void set_up_page(QPagedPaintDevice& device, const PrinterSetup& setup)
{
    QPageSize size(QPageSize::id(setup.paper));
    if (!size.isValid() || QPageSize::id(setup.paper) == QPageSize::Custom)
        size = QPageSize(QPageSize::Letter);
    device.setPageLayout(QPageLayout(size, setup.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
}

PrinterSetup printer_setup(const QPrinter& printer)
{
    PrinterSetup s;
    s.name = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : printer.printerName();
    const int code = QPageSize::windowsId(printer.pageLayout().pageSize().id());
    s.paper = code > 0 ? code : 1;
    s.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    return s;
}

namespace {

constexpr qint64 kTickMs = 25;

QString one_line(QString text)
{
    // Print rows carry a message as stored; on paper a line break is a blank.
    for (QChar& c : text)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return text;
}

// The PDF writer puts each page out through two buffers of ten megabytes it takes and lets go
// again. At the top of the heap, the system's allocator would hand them back at every page and
// fault them in afresh at the next, which took two thirds of a page's time in putting it out:
// while pages are printed the heap keeps what it has. Only a page's text is ever written in those
// buffers, so what stays in use meanwhile is a page's worth; once the pages are drawn the
// allocator's default thresholds are set again, and the end of the work gives the heap back (a
// trim here too would be one more long step of its own on a busy machine). The print's end, on a
// thread of its own, runs with the defaults: the heap of another thread gives back what it lets go
// only as it lets it go, never in a later trim.
class HeapKeptWhilePrinting {
public:
    HeapKeptWhilePrinting()
    {
        mallopt(M_MMAP_THRESHOLD, kLargest);
        mallopt(M_TRIM_THRESHOLD, 2 * kLargest);
    }
    ~HeapKeptWhilePrinting()
    {
        mallopt(M_MMAP_THRESHOLD, kAllocatorDefault);
        mallopt(M_TRIM_THRESHOLD, kAllocatorDefault);
    }
    HeapKeptWhilePrinting(const HeapKeptWhilePrinting&) = delete;
    HeapKeptWhilePrinting& operator=(const HeapKeptWhilePrinting&) = delete;

private:
    static constexpr int kLargest = 32 * 1024 * 1024;  // the most the allocator takes from its heap
    static constexpr int kAllocatorDefault = 128 * 1024;
};

}  // namespace

namespace {

// Draws a laid out page on a painter scaled to twips.
class PageDrawer {
public:
    PageDrawer() : m_normal(report_font()), m_bold(m_normal), m_pen(Qt::black)
    {
        m_bold.setBold(true);
        // Fonts are sized in points; at this scale a point is 20 units.
        m_normal.setPixelSize(qRound(8.25 * 20));
        m_bold.setPixelSize(qRound(8.25 * 20));
        m_pen.setWidth(10);
    }
    // between runs after each text: a page of a long report is a step too long to draw on a busy
    // machine without the windows answering in it.
    void draw(QPainter& p, const Page& page, const std::function<void()>& between = {}) const
    {
        p.setPen(Qt::black);
        for (const PlacedText& t : page.texts) {
            p.setFont(t.bold ? m_bold : m_normal);
            const QRect r(t.x, t.y, t.width, t.height);
            p.save();
            p.setClipRect(r);
            p.drawText(r, Qt::AlignVCenter | Qt::TextSingleLine | (t.centred ? Qt::AlignHCenter : Qt::AlignLeft),
                       one_line(t.text));
            p.restore();
            if (between)
                between();
        }
        p.setPen(m_pen);
        for (const PlacedLine& l : page.lines)
            p.drawLine(l.x1, l.y, l.x2, l.y);
    }

private:
    QFont m_normal;
    QFont m_bold;
    QPen m_pen;
};

}  // namespace

PaintEnd paint_pages(QPagedPaintDevice& device, const DocumentView& doc, int first, int last,
                     const std::function<bool(double)>& tick)
{
    set_up_page(device, doc.printer);
    std::optional<HeapKeptWhilePrinting> keep;
    keep.emplace();
    QPainter p;
    if (!p.begin(&device))
        return PaintEnd::Failed;
    first = std::max(first, 1);
    // Twips to device pixels.
    p.scale(device.logicalDpiX() / 1440.0, device.logicalDpiY() / 1440.0);
    const PageDrawer drawer;
    // Every few tens of milliseconds of drawing, between two texts or after a page is put out, and
    // while rows read ahead from a spool's file are waited for (a slow disk), the windows answer
    // and Stop is heard. A page begun is drawn whole: the pages printed before Stop
    // are whole pages.
    qint64 ticked = platform::clock().monotonicMs();
    double share = 0;
    bool stopped = false;
    const std::function<void()> answer = [&] {
        if (!tick || stopped || platform::clock().monotonicMs() - ticked < kTickMs)
            return;
        stopped = !tick(share);
        ticked = platform::clock().monotonicMs();
    };
    const bool whole = for_each_page(
        doc, kRowTwips, first, last,
        [&](int i, const Page& page) {
            share = last > first ? double(i - first) / double(last - first + 1) : 1.0;
            if (i > first) {
                device.newPage();
                answer();
            }
            drawer.draw(p, page, answer);
            answer();
            return !stopped;
        },
        answer);
    keep.reset();
    // While the end is put out the windows answer as between pages. A Stop heard in it leaves the
    // print Stopped all the same (its file is not used); its progress window is gone then, and the
    // windows go on answering while what the user does waits for the end.
    const std::function<void()> ending = [&] {
        if (!stopped) {
            answer();
            return;
        }
        const platform::UserInputHold hold;
        platform::do_events();
    };
    // A password the print system asks for in the end of a print to a printer is not asked once the
    // print was stopped: the job goes without it (and is refused where the printer wants one).
    core::end_painting(p, tick ? ending : std::function<void()>(), [&stopped] { return !stopped; });
    return whole && !stopped ? PaintEnd::Painted : PaintEnd::Stopped;
}

void paint_page(QPainter& p, const DocumentView& doc, int page)
{
    const PageDrawer drawer;
    for_each_page(doc, kRowTwips, page, page, [&](int, const Page& laid) {
        drawer.draw(p, laid);
        return true;
    });
}

}  // namespace reports
