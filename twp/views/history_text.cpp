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

}  // namespace

QString history_text(HistoryTextForm form, const std::vector<HistoryLine>& rows)
{
    const int wide = form == HistoryTextForm::Print ? 35 : 40;
    const std::array<int, 5> widths{20, 20, 10, wide, wide};
    const std::array<QString, 6> titles{QStringLiteral("Requested"), QStringLiteral("Sent"),
                                        QStringLiteral("Status"),    QStringLiteral("Sent To"),
                                        QStringLiteral("Sent From"), QStringLiteral("Message")};
    std::array<QString, 6> dashes;
    for (size_t i = 0; i < titles.size(); ++i)
        dashes[i] = QString(titles[i].size(), QLatin1Char('-'));
    QString out = line(widths, titles) + line(widths, dashes);
    for (const HistoryLine& r : rows)
        out += line(widths, {r.requested, r.sent, r.status, r.to, r.from, r.message});
    return out;
}

}  // namespace views
