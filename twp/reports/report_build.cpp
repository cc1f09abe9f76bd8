/*
 * Paces a report build, writes its output and picks its builder by type number. A builder calls
 * the pacer's points between rows, groups or slices, and ends as soon as one answers false. Its
 * text goes through the output object, which holds either a print control or a report file: title
 * serves both, the other row methods need the control and record needs the file.
 */
#include "twp/reports/report_build.h"

#include "platform/seams/clock.h"

namespace reports {

// The first point goes through since m_last starts at -1. With a 25 ms slice, a point 10 ms after
// the last pause only answers whether the report was stopped.
bool Pacer::point()
{
    const qint64 t = platform::clock().monotonicMs();
    if (m_stopped || (m_last >= 0 && t - m_last < m_slice))
        return !m_stopped;
    return now();
}

bool Pacer::now()
{
    if (m_stopped)
        return false;
    // Taken before the callback, so the callback's own time counts: after one of 30 ms, the next
    // point pauses again at once.
    m_last = platform::clock().monotonicMs();
    // A stop stays set, and progress is not asked again. Without progress, nothing here can stop
    // the report.
    if (m_progress)
        m_stopped = !m_progress(m_share);
    else if (m_yield)
        m_yield();
    return !m_stopped;
}

bool Pacer::slice_done(double share)
{
    if (m_stopped)
        return false;
    // The share never falls: after 0.6, a slice reporting 0.5 still tells progress 0.6.
    along(share);
    m_last = platform::clock().monotonicMs();
    if (m_progress)
        m_stopped = !m_progress(m_share);
    else if (m_yield)
        m_yield();
    return !m_stopped;
}

void ReportOutput::title(const QString& text)
{
    if (m_file) {
        record({text});
        blank_record();
        return;
    }
    header({text}, true);
    // Row 1 is fixed, so the title must be the first header row written.
    m_control->SetProperty(1, kAllColumns, kFontBold, true, PageArea::Header);
}

void ReportOutput::header(const QStringList& items, bool centred, bool heading)
{
    m_control->AddHeaderRow(items);
    // Counted here because ActiveRow knows body rows only; header properties need the 1-based row
    // just added.
    ++m_headerRows;
    if (centred)
        m_control->SetProperty(m_headerRows, kAllColumns, kAlignPos, kCenterCenter, PageArea::Header);
    if (heading) {
        m_control->SetProperty(m_headerRows, kAllColumns, kLineBottom, 1, PageArea::Header);
        m_control->SetProperty(m_headerRows, kAllColumns, kFontBold, true, PageArea::Header);
    }
}

void ReportOutput::row(const QStringList& items, bool bold)
{
    m_control->AddRow(items);
    if (bold)
        m_control->SetProperty(m_control->ActiveRow(), kAllColumns, kFontBold, true, PageArea::Body);
}

void ReportOutput::plain_row(const QStringList& items)
{
    m_control->AddRow(items);
    m_control->SetProperty(m_control->ActiveRow(), kAllColumns, kFontBold, false, PageArea::Body);
}

void ReportOutput::record(const Record& r) { m_file->write(r); }

QString range_text(const QDateTime& start, const QDateTime& end)
{
    auto one = [](const QDateTime& t) {
        // Date and time are formatted apart: the date at midnight, the time on 1899-12-30, day
        // zero of OLE Automation dates.
        return date_text(QDateTime(t.date(), QTime(0, 0))) + QLatin1Char(' ')
            + date_text(QDateTime(QDate(1899, 12, 30), t.time()));
    };
    return one(start) + QStringLiteral(" to ") + one(end);
}

QString entries_line(const ReportOptions& opt, bool carriers)
{
    return (carriers ? QStringLiteral("Report for carriers: ") : QStringLiteral("Report for recipients: "))
        + opt.picked_text(carriers ? QStringLiteral("all carriers") : QStringLiteral("all recipients"));
}

void build_report(BuildContext& ctx)
{
    switch (ctx.opt.report_type) {
    case 1: SentByRecipientReport(ctx); break;
    case 2: SentByDateReport(ctx); break;
    case 3: SentByCarrierReport(ctx); break;
    case 11: ScheduledByRecipientReport(ctx); break;
    case 12: ScheduledByDateReport(ctx); break;
    case 13: ScheduledByCarrierReport(ctx); break;
    case 21: StatisticsByRecipientReport(ctx); break;
    case 22: StatisticsByDateReport(ctx); break;
    case 23: StatisticsByCarrierReport(ctx); break;
    case 31: RecipientListReport(ctx); break;
    case 32: GroupListReport(ctx); break;
    case 33: CarrierListReport(ctx); break;
    // An unknown type writes nothing and raises nothing.
    default: break;
    }
}

QString build_procedure(int type)
{
    // Stays for a type without a builder, giving "Procedure: frmPP load".
    const char* name = "load";
    switch (type) {
    case 1: name = "SentByRecipientReport"; break;
    case 2: name = "SentByDateReport"; break;
    case 3: name = "SentByCarrierReport"; break;
    case 11: name = "ScheduledByRecipientReport"; break;
    case 12: name = "ScheduledByDateReport"; break;
    case 13: name = "ScheduledByCarrierReport"; break;
    case 21: name = "StaticticsByRecipientReport"; break;
    case 22: name = "StaticticsByDateReport"; break;
    case 23: name = "StatisticsByCarrierReport"; break;
    case 31: name = "RecipientListReport"; break;
    case 32: name = "GroupListReport"; break;
    case 33: name = "CarrierListReport"; break;
    default: break;
    }
    return QStringLiteral("Procedure: frmPP ") + QLatin1String(name);
}

}  // namespace reports
