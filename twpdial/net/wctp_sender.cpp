#include "twpdial/net/wctp_sender.h"

#include "common/log_excerpt.h"
#include "platform/text/ansi_text.h"
#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/delivery_queue.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/engine_text.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/message_end.h"
#include "twpdial/engine/message_format.h"
#include "twpdial/engine/run_report.h"
#include "twpdial/engine/status_lines.h"
#include "twpdial/engine/tcp_control.h"
#include "twpdial/engine/tcp_lines.h"
#include "twpdial/engine/wire_id.h"
#include "twpdial/net/http_post.h"
#include "twpdial/net/net_text.h"
#include "twpdial/net/smtp_text.h"
#include "twpdial/net/tcp_connect.h"
#include "twpdial/net/unique_number.h"
#include "twpdial/net/wctp_document.h"
#include "twpdial/net/xml_text.h"

#include <QUrl>
#include <memory>

namespace twpdial {

namespace {

const QString kProcedure = QStringLiteral("SendWCTP");
const QString kDocument = QStringLiteral("a WCTP document");
// An XML attribute carries every character as UTF-8 but a control character, which the document
// could only drop, or keep for the gateway to read as a blank.
const WireRule kAttribute{.unicode = true, .refused = {}, .required = false};
constexpr qint64 kRequestMs = 30000;

using report::detail;

void status(const QString& text) { report::status(kProcedure, text); }

// One empty line in the activity monitor after a FAILED line of a message that could not go
// (a message without a recipient, and each message failed at the carrier's retry limit).
void emptyMonitorLine()
{
    twpdial::frmRHSched::LogIt(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("bad"), QString());
}

// Why the originator's values cannot go in a document as they are, or nothing. They are the same
// in every document of the carrier's run, so one that cannot go makes the carrier unusable.
QString originator_problem(const CarrierRow& carrier, const QString& senderAddress)
{
    const auto shown = [](const QString& what, const QString& value) {
        return WireId::encode(what, value, kDocument, kAttribute).problem();
    };
    const QString user = QStringLiteral("user name");
    const QString sender = QStringLiteral("sender address");
    QString problem;
    switch (wctp_known_auth_type(carrier.tw_auth_type) ? carrier.tw_auth_type : 0) {
    case 1: problem = shown(user, carrier.tw_auth_user); break;
    case 2: return shown(user, carrier.tw_auth_user);
    case 11: problem = shown(sender, senderAddress); break;
    default: return shown(sender, senderAddress);
    }
    // The security code (type 1) and the miscellaneous information (type 11) are the password.
    if (problem.isEmpty())
        problem =
            WireId::encodeSecret(QStringLiteral("password"), carrier.tw_auth_pass, kDocument, kAttribute).problem();
    return problem;
}

class WctpRun {
public:
    WctpRun(const CarrierRow& carrier, PassContext& pass, WctpPoster& poster)
        : m_carrier(carrier), m_pass(pass), m_poster(poster), m_queue(pass, kProcedure), m_retries(carrier.tw_retries)
    {
    }

    void run()
    {
        detail(QString(40, u'='));
        detail(QStringLiteral("Start connection to carrier: ") + m_pass.carrier_name);
        detail(QStringLiteral("Send using WCTP protocol"));
        status(QStringLiteral("Connecting to\r\n") + m_pass.carrier_name);
        m_url = wctp_url(m_carrier.tw_phone_number, m_carrier.tw_modem_settings);
        if (!wctp_known_auth_type(m_carrier.tw_auth_type))
            detail(QStringLiteral("Authentication type %1 is not known; sending without authentication")
                       .arg(m_carrier.tw_auth_type));
        // The dispatcher calls no carrier whose originator a document cannot carry
        // (carrierProblem); should one get here, nothing is posted with it.
        const QString unusable = originator_problem(m_carrier, m_pass.sender_address);
        if (!unusable.isEmpty()) {
            detail(unusable);
            m_queue.carrierFailureStep(m_retries, true, emptyMonitorLine);
            return;
        }

        std::optional<QueuedMessage> message = m_queue.nextDue();
        while (message) {
            takeUp(*message);
            if (!report::mainWindowExists(kProcedure))
                break;
            message = m_queue.nextDue();
            const qint64 delay = DeliveryQueue::connectorLong(QStringLiteral("wctp_message_delay"));
            if (message && delay > 0)
                platform::sleep_ms(delay);
        }
        if (!m_delivered && m_try.counts())
            m_queue.carrierFailureStep(m_retries, true, emptyMonitorLine);
    }

private:
    // Why the recipient's values cannot go in a document, or nothing: the pager ID (a blank, "<"
    // or ">" in it is taken for a typing error, as in every protocol) and the authorization code.
    QString recipientProblem(const RecipientRow& r, const QString& pagerId) const
    {
        const WireRule id{.unicode = true, .refused = QStringLiteral(" <>"), .required = true};
        const QString problem = WireId::encode(QStringLiteral("pager ID"), pagerId, kDocument, id).problem();
        if (!problem.isEmpty() || m_carrier.tw_auth_type != 12)
            return problem;
        return WireId::encodeSecret(QStringLiteral("recipient's authorization code"), r.extra1, kDocument, kAttribute)
            .problem();
    }

    void takeUp(const QueuedMessage& m)
    {
        const std::optional<RecipientRow> found = m_queue.recipient(m.recipient);
        if (!found) {
            // Counted against the carrier, as a run of messages without recipients always was.
            m_try.tried();
            m_queue.recordNoRecipient(m);
            emptyMonitorLine();
            return;
        }
        const RecipientRow& r = *found;
        m_queue.storeSender(m.id, m_pass.sender_name);
        const QString from = m_pass.sender_name.left(kFromFieldSize);
        detail(QString(40, u'-'));
        detail(QStringLiteral("Working on message to: ") + r.full_name + QStringLiteral(" from: ") + from);
        bool permanent = false;
        QString result = QStringLiteral("Invalid response from host");
        bool delivered = false;

        QStringList packets;
        QString pagerId;
        QString problem = format(m, r, packets, pagerId);
        if (problem.isEmpty())
            problem = recipientProblem(r, pagerId);
        if (!problem.isEmpty()) {
            result = problem;
            permanent = true;
            m_try.refusedHere();
        } else {
            m_try.tried();
            delivered = sendPackets(r, packets, pagerId, permanent, result);
        }

        if (delivered) {
            m_delivered = true;
            m_queue.recordDelivered(m, r.full_name, from, r.maxchars);
            m_retries = 0;
            return;
        }
        // A gateway's failure text is as long as the gateway makes it.
        detail(common::log_excerpt(result));
        endUndelivered(m_queue, m, r.full_name, from, permanent);
    }

    QString format(const QueuedMessage& m, const RecipientRow& r, QStringList& packets, QString& pagerId)
    {
        detail(QStringLiteral("Formatting message"));
        // The document is XML: its line ends are single line feeds.
        const auto plain = [](QString text) {
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            return text;
        };
        const QString problem = pager_packets(m, r, m_pass.sender_name, m_carrier.tw_maxchars, plain, packets, pagerId);
        if (problem.isEmpty())
            log_packet_split(packets);
        return problem;
    }

    // True when every packet was accepted; the first one that is not ends the message.
    bool sendPackets(const RecipientRow& r, const QStringList& packets, const QString& pagerId, bool& permanent,
                     QString& result)
    {
        const qsizetype n = packets.size();
        for (qsizetype k = 0; k < n; ++k) {
            if (n > 1)
                detail(QStringLiteral("Working on packet %1 of %2").arg(k + 1).arg(n));
            detail(QStringLiteral("Sending message to ") + m_url);
            status(QStringLiteral("Sending to\r\n") + r.full_name);

            WctpRequest request;
            request.enterprise = wctp_enterprise(m_carrier.tw_dial_type.toString());
            request.auth_type = m_carrier.tw_auth_type;
            request.auth_user = m_carrier.tw_auth_user;
            request.auth_pass = m_carrier.tw_auth_pass;
            request.sender_address = m_pass.sender_address;
            request.recipient_id = pagerId;
            request.authorization_code = r.extra1;
            request.plain_text = r.drop_control;
            request.packet = packets.at(k);
            request.timestamp = twpdial::mdlRHSched::wctp_timestamp(platform::clock().now());
            if (request.enterprise)
                request.message_id = twpdial::get_unique();
            const QString document = wctp_document(request);
            result = QStringLiteral("Invalid response from host");

            const bool trace = engineLog().logDetail();
            if (trace) {
                // The secrets of the document never reach the log.
                WctpRequest shown = request;
                shown.auth_pass = kHiddenSecret;
                shown.authorization_code = kHiddenSecret;
                detail(QStringLiteral("Sent:"));
                twpdial::frmRHSched::SendWCTPToLog(wctp_document(shown));
            }
            bool noNetwork = false;
            QString problem;
            const QString reply = m_poster.post(m_url, document.toUtf8(), &noNetwork, &problem);
            if (noNetwork)
                log_no_network();
            if (trace) {
                detail(QStringLiteral("Recieved:"));
                twpdial::frmRHSched::SendWCTPToLog(common::log_excerpt(reply));
            }
            const WctpVerdict verdict = wctp_judge(reply);
            status(QStringLiteral("Disconnecting"));
            if (!problem.isEmpty()) {
                result = problem;
                return false;
            }
            switch (verdict.kind) {
            case WctpVerdict::Success:
                if (verdict.code == 211)
                    detail(QStringLiteral("WARNING - Message was too long and truncated by the carrier"));
                detail(QStringLiteral("Message sent"));
                continue;
            case WctpVerdict::Failure:
                permanent = verdict.code < 600 || verdict.code >= 700;
                result = QStringLiteral("Message rejected: ") + verdict.code_text + QLatin1Char(' ') + verdict.text;
                return false;
            case WctpVerdict::Invalid: return false;
            }
        }
        return n > 0;
    }

    const CarrierRow& m_carrier;
    PassContext& m_pass;
    WctpPoster& m_poster;
    DeliveryQueue m_queue;
    qint64 m_retries;
    QString m_url;
    bool m_delivered = false;
    CarrierTry m_try;
};

}  // namespace

namespace {

// Why a reply outside 2xx failed: its status and reason, and where a redirect points.
QString refusal_line(const HttpPostResult& reply)
{
    QString line = QStringLiteral("Host answered with HTTP status %1").arg(reply.status);
    if (!reply.reason.isEmpty())
        line += QLatin1Char(' ') + header_value(QString::fromLatin1(reply.reason));
    if (reply.status >= 300 && reply.status <= 399 && !reply.location.isEmpty())
        line += QStringLiteral(", moved to ") + header_value(QString::fromLatin1(reply.location));
    return line;
}

}  // namespace

QString HttpWctpPoster::post(const QString& url, const QByteArray& body, bool* noNetwork, QString* problem)
{
    // A connection that is not reached is logged where it is made, with its reason and, on a
    // machine without a network, the lines that say so: nothing is left for the sender to add.
    *noNetwork = false;
    problem->clear();
    HttpPost request;
    request.url = QUrl(url);
    request.userAgent = "TidewellPro/5.0.0";
    request.contentType = "text/xml";
    request.body = body;
    request.timeoutMs = kRequestMs;
    request.maxReplyBody = kMaxReplyBytes;
    const std::unique_ptr<common::TcpControl> tcp = m_connections.tcpControl();
    const HttpPostResult reply = http_post(*tcp, request);
    switch (reply.kind) {
    case HttpPostResult::Answered: return QString::fromUtf8(reply.body);
    case HttpPostResult::Refused: *problem = refusal_line(reply); break;
    case HttpPostResult::TimedOut:
        *problem = QStringLiteral("No response from host within %1 seconds").arg(kRequestMs / 1000);
        break;
    case HttpPostResult::Malformed:
        *problem = QStringLiteral("Invalid response from host (%1)").arg(reply.problem);
        break;
    case HttpPostResult::TooLong:
        detail(QStringLiteral("Reply longer than %1 bytes - connection dropped").arg(kMaxReplyBytes));
        break;
    case HttpPostResult::NotReached: break;
    }
    return {};
}

QString WctpSender::carrierProblem(const CarrierRow& carrier, const PassContext& pass) const
{
    return originator_problem(carrier, pass.sender_address);
}

void WctpSender::run(const CarrierRow& carrier, PassContext& pass)
{
    HttpWctpPoster http(pass.connections());
    WctpRun(carrier, pass, m_poster ? *m_poster : http).run();
}

}  // namespace twpdial
