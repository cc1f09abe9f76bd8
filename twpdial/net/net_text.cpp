/*
 * Turns a queued message into the packets a pager gateway is sent, and writes the log lines that
 * go with them. pager_packets picks the text by recipient type, fills the macros, lays the text
 * out in the template and splits the result. It hands problems back as text and logs nothing, so
 * the caller calls log_packet_split itself.
 */
#include "twpdial/net/net_text.h"

#include "twpdial/engine/delivery_queue.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/engine_text.h"
#include "twpdial/engine/message_format.h"
#include "twpdial/engine/run_report.h"

namespace twpdial {

std::optional<QString> paging_numeric_text(const QString& text)
{
    const qsizetype length = text.size();
    if (length == 0)
        return std::nullopt;
    QString out;
    out.reserve(length);
    for (const QChar c : text) {
        const bool keep = (c >= u'0' && c <= u'9') || c == u'-';
        // A blank only after a kept character: runs fold and nothing leads.
        if (keep)
            out += c;
        else if (!out.isEmpty() && !out.endsWith(u' '))
            out += u' ';
    }
    while (out.endsWith(u' '))
        out.chop(1);
    // Integer percent of the original length, taken after trimming. "Call 555" keeps 3 of 8
    // characters, 37 percent, and becomes "999"; "555-1234 call" keeps 8 of 13, 61 percent, and
    // stays. A text without digits or dashes has share 0, so the result is never empty.
    if (out.size() * 100 / length < 40)
        out = QStringLiteral("999");
    return out;
}

QString pager_packets(const QueuedMessage& m, const RecipientRow& r, const QString& senderName, qint64 carrierMax,
                      const std::function<QString(QString)>& plain, QStringList& packets, QString& pagerId)
{
    QString text = m.message;
    if (!r.alpha) {
        const std::optional<QString> digits = paging_numeric_text(text);
        if (!digits)
            return QStringLiteral("Message text is empty. Nothing to send to a numeric pager");
        text = *digits;
    } else if (r.drop_control) {
        text = twpdial::frmRHSched::StripControlCharacters(text);
    } else {
        text = plain(text);
    }
    // Must be set before message_macros, which takes it as an argument.
    pagerId = r.ad_hoc ? m.pin : r.id;

    MacroValues v = message_macros(m, r, senderName, pagerId);
    v.message = text;
    const QString out = lay_out_message(twpdial::mdlRHSched::state().global_db_folder, r, v);

    QString problem;
    const std::optional<QStringList> split = split_packets(out, carrierMax, &problem);
    // packets is written only after a successful split; on failure the caller's list stays as it
    // was.
    if (!split)
        return problem;
    packets = *split;
    return {};
}

void log_packet_split(const QStringList& packets)
{
    report::detail(packets.size() > 1 ? QStringLiteral("Message broken into %1 packets").arg(packets.size())
                                      : QStringLiteral("Message contained in single packet"));
}

void log_no_network()
{
    for (const char* line : {"TCP/IP is not installed or operational on this computer",
                             "Messages cannot be delivered over the Internet until this is resolved"})
        twpdial::frmRHSched::LogIt(QStringLiteral("general"), QStringLiteral("monitor/disk/message"),
                                   QStringLiteral("general"), QString::fromLatin1(line));
}

}  // namespace twpdial
