#pragma once
// The document of a report as the print control holds it, and a control that builds it: the
// recording control of the tests, and the base of the one that draws on paper and screen.
#include "twp/reports/print_control.h"

#include <set>
#include <vector>

namespace reports {

struct Item {
    int x = 0;  // twips from the left margin; 0 for an item without a position
    QString text;
};

struct Row {
    std::vector<Item> items;
    bool bold = false;
    bool centred = false;
    bool line_bottom = false;
};

// "#3000#Status" -> {3000, "Status"}; anything else stands at 0 as written.
Item parse_item(const QString& item);

struct Document {
    PrinterSetup printer;
    std::vector<Row> header;
    std::vector<Row> body;
    std::set<int> breaks;  // body rows (1-based) that end their page

    bool empty() const { return header.empty() && body.empty(); }
};

// The page in twips. Margins as the reports set them up: 360 left, 500 right, 1000 top, 360
// bottom, the header 180 from the top of the paper.
struct PageGeometry {
    int width = 12240;
    int length = 15840;
    int margin_left = 360;
    int margin_right = 500;
    int margin_top = 1000;
    int margin_bottom = 360;
    int margin_header = 180;
};
// The paper of a Windows paper code in the orientation given (an unknown code is Letter).
PageGeometry page_geometry(int paperCode, int orientation);

class DocumentControl : public PrintControl {
public:
    // rowHeight: the height of one row in twips, as the font gives it.
    explicit DocumentControl(int rowHeight = 240) : m_rowHeight(rowHeight) {}

    void setPrinter(const PrinterSetup& setup) override { m_doc.printer = setup; }
    void AddHeaderRow(const QStringList& items) override;
    void AddRow(const QStringList& items) override;
    int ActiveRow() const override { return int(m_doc.body.size()); }
    void SetProperty(int row, int col, const QString& name, const QVariant& value, PageArea area) override;
    void SetPageBreak(int row) override;
    void Preview(int page) override;
    int Pages() const override { return m_pages; }
    void PrintDoc(int startPage, int endPage) override;
    void ClearAll() override;

    const Document& document() const { return m_doc; }
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int twips) { m_rowHeight = twips; }
    // The page ranges printed so far (a test's record of PrintDoc).
    const std::vector<std::pair<int, int>>& printed() const { return m_printed; }
    int previewedPage() const { return m_previewed; }

protected:
    // Where a screen shows the page; nothing here.
    virtual void showPreview(int /*page*/) {}
    virtual void print(int /*startPage*/, int /*endPage*/) {}

private:
    Document m_doc;
    int m_rowHeight;
    int m_pages = 0;
    int m_previewed = 0;
    std::vector<std::pair<int, int>> m_printed;
};

}  // namespace reports
