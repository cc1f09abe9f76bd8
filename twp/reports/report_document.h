#pragma once
// The document of a report as the print control holds it, and a control that builds it: the
// recording control of the tests, and the base of the one that draws on paper and screen.
#include "twp/reports/print_control.h"
#include "twp/reports/report_row.h"
#include "twp/reports/row_spool.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace reports {

// "#3000#Status" -> {3000, "Status"}; anything else stands at 0 as written.
Item parse_item(const QString& item);

struct Document {
    PrinterSetup printer;
    std::vector<Row> header;
    std::vector<Row> body;
    std::set<int> breaks;  // body rows (1-based) that end their page

    bool empty() const { return header.empty() && body.empty(); }
};

// The body rows as the pages are laid out from them: in memory, or in a spool.
class BodyRows {
public:
    virtual ~BodyRows() = default;
    virtual int count() const = 0;
    // Hands rows first.. (0-based) to take in order until take answers false (then false) or the
    // rows end (then true). waiting (if any) runs every few milliseconds while rows are waited for.
    virtual bool read(int first, const std::function<bool(const Row&)>& take,
                      const std::function<void()>& waiting) const = 0;
};

// A document as the paginator reads it: its set-up, header rows and breaks, and its body rows
// wherever they are kept.
struct DocumentView {
    const PrinterSetup& printer;
    const std::vector<Row>& header;
    const std::set<int>& breaks;
    const BodyRows& body;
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

// Builds the document. It keeps the body rows in memory (the recording control of the tests,
// which reads them in document()), or, spooled, in a RowSpool: then only the row added last is
// held, while a property may still be set on it, and a page is read back from the spool when it is
// laid out, so that a report of millions of rows takes a page's worth of memory to print or show.
class DocumentControl : public PrintControl, private BodyRows {
public:
    enum class Keep { InMemory, Spooled };
    // rowHeight: the height of one row in twips, as the font gives it.
    explicit DocumentControl(int rowHeight = 240, Keep keep = Keep::InMemory) : m_rowHeight(rowHeight), m_keep(keep) {}

    void setPrinter(const PrinterSetup& setup) override { m_doc.printer = setup; }
    void AddHeaderRow(const QStringList& items) override;
    void AddRow(const QStringList& items) override;
    int ActiveRow() const override { return count(); }
    void SetProperty(int row, int col, const QString& name, const QVariant& value, PageArea area) override;
    void SetPageBreak(int row) override;
    void Preview(int page) override;
    int Pages() const override { return m_pages; }
    void PrintDoc(int startPage, int endPage) override;
    void ClearAll() override;

    // The set-up, header rows and breaks, and the body rows kept in memory: all of them, or when
    // spooled only the one added last.
    const Document& document() const { return m_doc; }
    // The whole document, wherever its body rows are.
    DocumentView view() const { return {m_doc.printer, m_doc.header, m_doc.breaks, *this}; }
    bool spooled() const { return m_keep == Keep::Spooled; }
    // Whether the spooled rows went to their file (a test's look).
    bool spoolInFile() const { return m_spool.inFile(); }
    int rowHeight() const { return m_rowHeight; }
    // The page ranges printed so far (a test's record of PrintDoc).
    const std::vector<std::pair<int, int>>& printed() const { return m_printed; }

protected:
    // Where a screen shows the page; nothing here.
    virtual void showPreview(int /*page*/) {}
    virtual void print(int /*startPage*/, int /*endPage*/) {}

private:
    int count() const override { return m_spool.count() + int(m_doc.body.size()); }
    bool read(int first, const std::function<bool(const Row&)>& take,
              const std::function<void()>& waiting) const override;

    Document m_doc;
    RowSpool m_spool;
    // The looks set on rows already in the spool (by row, 1-based): no builder sets any, but a
    // property set late is not lost.
    std::map<int, Row> m_restyled;
    int m_rowHeight;
    Keep m_keep;
    int m_pages = 0;
    std::vector<std::pair<int, int>> m_printed;
};

}  // namespace reports
