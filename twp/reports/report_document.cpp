/*
 * Turns a report builder's calls into rows, looks and page breaks, and hands the body rows back in
 * order for the pages to be laid out. Rows are numbered from 1 where they are set and from 0 where
 * they are read. When spooled, the rows in the spool come first and the one still in memory
 * follows them. Looks set on a row already spooled are kept apart and laid over it each time it is
 * read.
 */
#include "twp/reports/report_document.h"

#include "twp/reports/paginator.h"

#include <QRegularExpression>

namespace reports {

Item parse_item(const QString& item)
{
    static const QRegularExpression prefix(QStringLiteral("^#(-?\\d+)#"));
    const QRegularExpressionMatch m = prefix.match(item);
    if (!m.hasMatch())
        return {0, item};
    // A number too large for an int comes out of toInt as 0; the mark is cut off all the same.
    return {m.captured(1).toInt(), item.mid(m.capturedLength())};
}

PageGeometry page_geometry(int paperCode, int orientation)
{
    PageGeometry g;
    // Twips are 1440 to the inch: 8.5 by 14 inches gives 12240 by 20160, and 210 mm gives 210 /
    // 25.4 * 1440, about 11906.
    switch (paperCode) {
    case 3:
        g.width = 15840;
        g.length = 24480;
        break;  // Tabloid
    case 5:
        g.width = 12240;
        g.length = 20160;
        break;  // Legal
    case 7:
        g.width = 10440;
        g.length = 15120;
        break;  // Executive
    case 8:
        g.width = 16838;
        g.length = 23811;
        break;  // A3
    case 9:
        g.width = 11906;
        g.length = 16838;
        break;  // A4
    case 11:
        g.width = 8391;
        g.length = 11906;
        break;  // A5
    case 13:
        g.width = 10319;
        g.length = 14571;
        break;  // B5
    default: break;  // Letter
    }
    // Only 1 turns the sheet, so A4 becomes 16838 wide and 11906 long; the margins are not turned
    // with it.
    if (orientation == 1)
        std::swap(g.width, g.length);
    return g;
}

namespace {

Row make_row(const QStringList& items)
{
    Row r;
    for (const QString& i : items)
        r.items.push_back(parse_item(i));
    return r;
}

// Sets a property on a row; false for one no report sets.
bool restyle(Row& r, const QString& name, const QVariant& value)
{
    // Every report sets its properties on whole rows (column -1); a single column is the same row.
    if (name.compare(kFontBold, Qt::CaseInsensitive) == 0)
        r.bold = value.toBool();
    else if (name.compare(kAlignPos, Qt::CaseInsensitive) == 0)
        r.centred = value.toInt() == kCenterCenter;
    else if (name.compare(kLineBottom, Qt::CaseInsensitive) == 0)
        r.line_bottom = value.toInt() != 0;
    else
        return false;
    return true;
}

}  // namespace

void DocumentControl::AddHeaderRow(const QStringList& items) { m_doc.header.push_back(make_row(items)); }

void DocumentControl::AddRow(const QStringList& items)
{
    // Spooled, the row added before this one can no longer change: the builders set properties
    // and breaks on the row they added last.
    if (m_keep == Keep::Spooled && !m_doc.body.empty()) {
        // Spooled, body holds no more than this one row, so the row keeps its number as it moves
        // over.
        m_spool.append(m_doc.body.back());
        m_doc.body.clear();
    }
    m_doc.body.push_back(make_row(items));
}

void DocumentControl::SetProperty(int row, int /*col*/, const QString& name, const QVariant& value, PageArea area)
{
    // The document holds no footer rows, so there is nothing to set the property on.
    if (area == PageArea::Footer)
        return;
    if (area == PageArea::Header) {
        if (row >= 1 && row <= int(m_doc.header.size()))
            restyle(m_doc.header[size_t(row - 1)], name, value);
        return;
    }
    if (row < 1 || row > count())
        return;
    // With 5 rows spooled, row 6 is body[0] and rows 1 to 5 are in the spool.
    const int spooled = m_spool.count();
    if (row > spooled) {
        restyle(m_doc.body[size_t(row - 1 - spooled)], name, value);
        return;
    }
    // A row already in the spool keeps its new looks beside it.
    auto it = m_restyled.find(row);
    Row looks;
    if (it != m_restyled.end()) {
        looks = it->second;
    } else {
        // An entry replaces all three looks when the row is read, so it must start from the row's
        // own. Answering false ends the read after this one row.
        m_spool.read(row - 1, [&looks](const Row& r) {
            looks.bold = r.bold;
            looks.centred = r.centred;
            looks.line_bottom = r.line_bottom;
            return false;
        });
    }
    if (restyle(looks, name, value))
        m_restyled[row] = looks;
}

bool DocumentControl::read(int first, const std::function<bool(const Row&)>& take,
                           const std::function<void()>& waiting) const
{
    const int spooled = m_spool.count();
    if (first < spooled) {
        int at = first;
        const bool going = m_spool.read(
            first,
            [&](const Row& r) {
                // Counted up before the look-up, because m_restyled numbers from 1: the row read
                // at 0 is found under 1.
                ++at;
                const auto it = m_restyled.find(at);
                if (it == m_restyled.end())
                    return take(r);
                Row looks = r;
                looks.bold = it->second.bold;
                looks.centred = it->second.centred;
                looks.line_bottom = it->second.line_bottom;
                return take(looks);
            },
            waiting);
        if (!going)
            return false;
        // The walk goes on at body[0], as first - spooled is now 0.
        first = spooled;
    }
    for (size_t i = size_t(first - spooled); i < m_doc.body.size(); ++i)
        if (!take(m_doc.body[i]))
            return false;
    return true;
}

void DocumentControl::SetPageBreak(int row)
{
    // A break before the first body row ends no page.
    if (row >= 1)
        m_doc.breaks.insert(row);
}

void DocumentControl::Preview(int page)
{
    // Counted before the page is shown, so that Pages() already answers for the present rows,
    // breaks and set-up when showPreview runs.
    m_pages = count_pages(view(), m_rowHeight);
    showPreview(page);
}

void DocumentControl::PrintDoc(int startPage, int endPage)
{
    m_pages = count_pages(view(), m_rowHeight);
    m_printed.emplace_back(startPage, endPage);
    print(startPage, endPage);
}

void DocumentControl::ClearAll()
{
    // The printer set-up outlives the clearing, which would otherwise put it back to its defaults.
    // The record of printed ranges is kept too.
    const PrinterSetup printer = m_doc.printer;
    m_doc = Document{};
    m_doc.printer = printer;
    m_spool.clear();
    m_restyled.clear();
    m_pages = 0;
}

}  // namespace reports
