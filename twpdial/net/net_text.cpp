#include "twpdial/net/net_text.h"

#include "twpdial/engine/engine_log.h"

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
    if (out.size() * 100 / length < 40)
        out = QStringLiteral("999");
    return out;
}

void log_no_network()
{
    for (const char* line : {"TCP/IP is not installed or operational on this computer",
                             "Messages cannot be delivered over the Internet until this is resolved"})
        frmRHSched::LogIt(QStringLiteral("general"), QStringLiteral("monitor/disk/message"), QStringLiteral("general"),
                          QString::fromLatin1(line));
}

}  // namespace twpdial
