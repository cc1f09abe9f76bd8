#include "twp/views/history_text.h"

#include "twp/core/table_model.h"
#include "twp/views/sort_orders.h"

#include <QStringView>

#include <algorithm>
#include <array>

namespace views {

namespace {

QString field(const QString& text, int width)
{
    return text.left(width).leftJustified(width, QLatin1Char(' ')) + QLatin1Char(' ');
}

QString line(const std::array<int, 5>& widths, const std::array<QString, 6>& cells)
{
    QString out;
    for (size_t i = 0; i < widths.size(); ++i)
        out += field(cells[i], widths[i]);
    return out + cells[5];
}

const QString kCrLf = QStringLiteral("\r\n");

std::array<int, 5> widths(HistoryTextForm form)
{
    const int wide = form == HistoryTextForm::Print ? 35 : 40;
    return {20, 20, 10, wide, wide};
}

}  // namespace

std::vector<QString> history_heading_lines(HistoryTextForm form)
{
    const std::array<QString, 6> titles{QStringLiteral("Requested"), QStringLiteral("Sent"),
                                        QStringLiteral("Status"),    QStringLiteral("Sent To"),
                                        QStringLiteral("Sent From"), QStringLiteral("Message")};
    std::array<QString, 6> dashes;
    for (size_t i = 0; i < titles.size(); ++i)
        dashes[i] = QString(titles[i].size(), QLatin1Char('-'));
    return {line(widths(form), titles), line(widths(form), dashes)};
}

QString history_row_text(HistoryTextForm form, const HistoryLine& r)
{
    return line(widths(form), {r.requested, r.sent, r.status, r.to, r.from, r.message});
}

QString history_heading(HistoryTextForm form)
{
    QString out;
    for (const QString& l : history_heading_lines(form))
        out += l + kCrLf;
    return out;
}

namespace {

// UTF-16 as UTF-8, as QString::toUtf8 converts it: a surrogate without its other half (a pair
// cut by a column's width) becomes '?'. `out` has room for three bytes a unit.
char* put_utf8(char* out, QStringView text)
{
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p != end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            *out++ = char(u);
        } else if (u < 0x800) {
            *out++ = char(0xc0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *out++ = char(0xe0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3f));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            *out++ = char(0xf0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3f));
            *out++ = char(0x80 | ((c >> 6) & 0x3f));
            *out++ = char(0x80 | (c & 0x3f));
        } else {
            *out++ = '?';
        }
    }
    return out;
}

}  // namespace

void append_history_line_utf8(QByteArray& out, HistoryTextForm form, const HistoryLine& r)
{
    const std::array<int, 5> w = widths(form);
    const std::array<const QString*, 5> cells{&r.requested, &r.sent, &r.status, &r.to, &r.from};
    // At most three bytes a UTF-16 unit, the blanks included, and the CR LF.
    qsizetype most = 3 * r.message.size() + 2;
    for (const int width : w)
        most += 3 * (width + 1);
    const qsizetype at = out.size();
    // Grown here, by reserve: that moves the buffer with realloc, which hands a large one on
    // without copying it, where growing by append copies the whole text into a new buffer each
    // time, a step that takes seconds once the text is a gigabyte.
    if (at + most > out.capacity())
        out.reserve(std::max<qsizetype>(out.capacity() * 2, at + most));
    out.resize(at + most);
    char* const start = out.data();
    char* p = start + at;
    for (size_t i = 0; i < w.size(); ++i) {
        const QStringView cut = QStringView(*cells[i]).left(w[i]);
        p = put_utf8(p, cut);
        p = std::fill_n(p, w[i] - cut.size() + 1, ' ');
    }
    p = put_utf8(p, r.message);
    *p++ = '\r';
    *p++ = '\n';
    out.resize(p - start);
}

bool history_rows(const core::TableModel& model, const std::function<void(const HistoryLine&)>& sink,
                  const std::function<bool(double)>& tick)
{
    const auto line = [&](core::TableModel::Row&& row) {
        const auto cell = [&](int column) { return model.shown(column, row[size_t(column)]).toString(); };
        sink({cell(kHistRequested), cell(kHistSent), cell(kHistStatus), cell(kHistTo), cell(kHistFrom),
              cell(kHistMessage)});
        return true;
    };
    if (tick)
        return model.walk_sliced(line, tick);
    // A read tried again after a busy database starts from the first row: the rows already
    // handed on are passed over, so every row is given once.
    qint64 given = 0;
    qint64 pass_over = 0;
    model.walk_all([&] { pass_over = given; },
                   [&](core::TableModel::Row&& row) {
                       if (pass_over > 0) {
                           --pass_over;
                           return true;
                       }
                       ++given;
                       return line(std::move(row));
                   });
    return true;
}

}  // namespace views
