#pragma once
// The print and preview control the report builders write into: page set-up, header rows (the page
// header, on every page) and body rows, cell properties, page breaks, and the page count that
// preview and print share. A row's items are texts; an item beginning "#<twips>#" starts at that
// distance from the left margin.
#include <QString>
#include <QStringList>
#include <QVariant>

namespace reports {

enum class PageArea { Body = 0, Header = 1, Footer = 2 };

// Property names and values the builders use.
inline const QString kAlignPos = QStringLiteral("AlignPos");
inline const QString kFontBold = QStringLiteral("FontBold");
inline const QString kLineBottom = QStringLiteral("LineBottom");
constexpr int kCenterCenter = 5;
constexpr int kAllColumns = -1;

// The printer the report is made for: a device name, a paper code as the Windows printer codes
// give it (1 Letter, 9 A4, ...) and the orientation (0 portrait, 1 landscape).
struct PrinterSetup {
    QString name;
    int paper = 1;
    int orientation = 0;
};

class PrintControl {
public:
    virtual ~PrintControl() = default;

    virtual void setPrinter(const PrinterSetup& setup) = 0;
    virtual void AddHeaderRow(const QStringList& items) = 0;
    virtual void AddRow(const QStringList& items) = 0;
    // The body row added last (1 for the first); 0 before any.
    virtual int ActiveRow() const = 0;
    virtual void SetProperty(int row, int col, const QString& name, const QVariant& value, PageArea area) = 0;
    // The body row given ends its page.
    virtual void SetPageBreak(int row) = 0;
    // Lays the document out into pages and shows page `page` (where there is a screen).
    virtual void Preview(int page) = 0;
    virtual int Pages() const = 0;
    virtual void PrintDoc(int startPage, int endPage) = 0;
    virtual void ClearAll() = 0;
};

}  // namespace reports
