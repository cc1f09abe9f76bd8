#pragma once
// The pages of the report window: one page at a time, drawn when it shows, so that a report of
// tens of thousands of pages holds no drawn page in memory. It pages, zooms and fits the page to
// its width; the page is drawn by a function it is given (the print control's). A screen reader
// is told the page shown and the page count ("Page 2 of 40") as what the view describes, each
// time either changes.
#include <QScrollArea>
#include <QSize>
#include <QString>
#include <functional>

class QPainter;

namespace reports {

class PageView : public QScrollArea {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);

    // paint draws page n (1-based) on a painter scaled to twips; pages answers how many there are;
    // paperTwips is the size of a page.
    void setPages(std::function<void(QPainter&, int)> paint, std::function<int()> pages, QSize paperTwips);
    int pageCount() const;
    int currentPage() const { return m_page; }
    void setCurrentPage(int page);
    void zoomIn();
    void zoomOut();
    void fitToWidth();
    // Draws the page shown again (the document changed).
    void updatePreview();
    // What a screen reader is told of the page shown: "Page 2 of 40"; empty without pages.
    QString pageShown() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    class Canvas;
    void place();
    void tell_page();

    Canvas* m_canvas;
    std::function<void(QPainter&, int)> m_paint;
    std::function<int()> m_pages;
    QSize m_paper{12240, 15840};
    int m_page = 1;
    double m_zoom = 1.0;  // screen pixels per printed pixel at the screen's resolution
    bool m_fit = true;
    QString m_told;
};

}  // namespace reports
