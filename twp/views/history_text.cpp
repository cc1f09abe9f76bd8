#include "twp/views/history_text.h"

#include "twp/core/table_model.h"
#include "twp/views/sort_orders.h"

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

QString history_line(HistoryTextForm form, const HistoryLine& r) { return history_row_text(form, r) + kCrLf; }

QString history_text(HistoryTextForm form, const std::vector<HistoryLine>& rows)
{
    QString out = history_heading(form);
    for (const HistoryLine& r : rows)
        out += history_line(form, r);
    return out;
}

bool history_row_lines(const core::TableModel& model, HistoryTextForm form,
                       const std::function<void(const QString&)>& sink, const std::function<bool(double)>& tick)
{
    const auto line = [&](core::TableModel::Row&& row) {
        const auto cell = [&](int column) { return model.shown(column, row[size_t(column)]).toString(); };
        sink(history_row_text(form,
                              {cell(kHistRequested), cell(kHistSent), cell(kHistStatus), cell(kHistTo), cell(kHistFrom),
                               cell(kHistMessage)}));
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
