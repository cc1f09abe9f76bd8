#include "twp/views/history_text.h"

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
    return out + cells[5] + QStringLiteral("\r\n");
}


std::array<int, 5> widths(HistoryTextForm form)
{
    const int wide = form == HistoryTextForm::Print ? 35 : 40;
    return {20, 20, 10, wide, wide};
}

}  // namespace

QString history_heading(HistoryTextForm form)
{
    const std::array<QString, 6> titles{QStringLiteral("Requested"), QStringLiteral("Sent"),
                                        QStringLiteral("Status"),    QStringLiteral("Sent To"),
                                        QStringLiteral("Sent From"), QStringLiteral("Message")};
    std::array<QString, 6> dashes;
    for (size_t i = 0; i < titles.size(); ++i)
        dashes[i] = QString(titles[i].size(), QLatin1Char('-'));
    return line(widths(form), titles) + line(widths(form), dashes);
}

QString history_line(HistoryTextForm form, const HistoryLine& r)
{
    return line(widths(form), {r.requested, r.sent, r.status, r.to, r.from, r.message});
}

QString history_text(HistoryTextForm form, const std::vector<HistoryLine>& rows)
{
    QString out = history_heading(form);
    for (const HistoryLine& r : rows)
        out += history_line(form, r);
    return out;
}

}  // namespace views
