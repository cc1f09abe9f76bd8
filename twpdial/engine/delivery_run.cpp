/*
 * Serves one carrier in a single pass: dials, takes due messages one at a time, turns each into
 * packets, hands them to the protocol and records the result. The protocol calls back into the run
 * through beforeUnit before each unit, and there the line may be hung up and dialled again in the
 * middle of a packet. Packet outcomes travel upwards partly as return values and partly through
 * m_permanentFailure and m_queueCount, which takeUp and run test to decide whether to try again,
 * go on or stop. m_connected tells run whether a line is left to sign off.
 */
#include "twpdial/engine/delivery_run.h"

#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/engine_text.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/message_end.h"
#include "twpdial/engine/run_report.h"
#include "twpdial/engine/status_lines.h"
#include "twpdial/engine/wait_seconds.h"

namespace twpdial {

// The protocol, carrier row and pass are held by reference and must outlive the run. The carrier's
// failure count starts from the row and is then kept here.
DeliveryRun::DeliveryRun(DeliveryProtocol& protocol, const CarrierRow& carrier, PassContext& pass)
    : m_protocol(protocol), m_carrier(carrier), m_pass(pass), m_queue(pass, protocol.procedureName()),
      m_carrierRetries(carrier.tw_retries)
{
}

void DeliveryRun::detail(const QString& line) { report::detail(line); }

void DeliveryRun::status(const QString& text) { report::status(m_queue.procedure(), text); }

bool DeliveryRun::mainWindowExists() { return report::mainWindowExists(m_queue.procedure()); }

void DeliveryRun::run()
{
    const QString& carrier = m_pass.carrier_name;
    detail(QString(40, u'='));
    detail(QStringLiteral("Start connection to carrier: ") + carrier);
    detail(m_protocol.protocolLine());
    status(QStringLiteral("Connecting to\r\n") + carrier);

    if (!mainWindowExists())
        return;
    if (!connectAtStart())
        return;

    // The floor of 1 matters: with a limit of 0 the loop would not start, and the test after it (0
    // >= 0) would count a carrier failure.
    const long queueAttempts = qMax(1L, m_pass.limits.queue_attempts);
    m_queueCount = 0;
    std::optional<QueuedMessage> message = m_queue.nextDue();
    while (message && m_queueCount < queueAttempts) {
        // An abandoned message comes from beforeUnit, which has already hung up, so there is
        // nothing to sign off. A window found missing between messages only breaks the loop, and
        // the line is still closed below.
        if (takeUp(*message) == MessageEnd::Abandoned)
            return;
        // After a fatal reply there is nothing more to send on this connection.
        if (m_queueCount >= queueAttempts || !mainWindowExists())
            break;
        // The next message is fetched before the pause, so no time is spent waiting after the last
        // one.
        message = m_queue.nextDue();
        const QString setting = m_protocol.delaySetting();
        const qint64 delay = setting.isEmpty() ? 0 : DeliveryQueue::connectorLong(setting);
        if (message && delay > 0)
            platform::sleep_ms(delay);
    }
    // A fatal reply (the carrier ended the connection or stopped answering) makes the run a failed
    // one of the carrier, whichever message it came after: the carrier's count rises, and at its
    // limit its pending messages fail.
    const bool noneDelivered = m_protocol.noneDeliveredCounts() && m_attempted && !m_delivered;
    // m_attempted stays false when messages ended before any packet was tried (no recipient, a
    // formatting problem), so such a run is not held against the carrier.
    if (m_queueCount >= queueAttempts || noneDelivered)
        m_queue.carrierFailureStep(m_carrierRetries);
    // False after a message-limit reconnection that failed: that line is already down.
    if (m_connected) {
        m_protocol.signOff();
        disconnectLine();
    }
}

bool DeliveryRun::connectAtStart()
{
    // A failed connect is still followed by disconnect, so a protocol's disconnect must cope with
    // a connection only partly made. An unavailable port gets neither a disconnect nor a carrier
    // failure.
    switch (m_protocol.connect()) {
    case DeliveryProtocol::Connect::PortUnavailable: return false;
    case DeliveryProtocol::Connect::Failed:
        disconnectLine();
        if (m_protocol.failedConnectionCounts())
            m_queue.carrierFailureStep(m_carrierRetries, true);
        return false;
    case DeliveryProtocol::Connect::Connected: break;
    }
    m_connected = true;
    // Tested again because the window may have closed during the dialling.
    if (!mainWindowExists()) {
        disconnectLine();
        m_connected = false;
        return false;
    }
    status(QStringLiteral("Connected to\r\n") + m_pass.carrier_name);
    return true;
}

// Leaves m_connected alone; a caller that carries on afterwards clears it itself.
void DeliveryRun::disconnectLine()
{
    status(QStringLiteral("Disconnecting"));
    twpdial::mdlRHSched::wait_seconds(0.5f);
    m_protocol.disconnect();
}

UnitGate::Go DeliveryRun::beforeUnit()
{
    // A limit of 0 means none. With a limit of 3, units one to three pass at counts 0, 1 and 2,
    // and the fourth finds 3 and reconnects. The repeated packet then passes whole, even if it has
    // five units; the next packet clears the flag and its first unit reconnects again.
    const qint64 limit = m_carrier.tw_message_limit;
    // Once a packet has been started again on a new connection it goes out whole there, so a
    // limit smaller than a packet's units cannot make the packet start over for ever.
    if (limit == 0 || m_transmissions < limit || m_reconnectedInPacket) {
        ++m_transmissions;
        return Go::Send;
    }

    detail(QStringLiteral("Carrier message limit reached, Reconnecting..."));
    disconnectLine();
    m_connected = false;
    const long allowed = qMax(1L, m_pass.limits.connect_attempts);
    // Both kinds of failure use up an attempt, but only a failed connect needs hanging up. The
    // window is tested before each dialling.
    for (long failures = 0; failures < allowed;) {
        if (!mainWindowExists())
            return Go::Abandon;
        switch (m_protocol.connect()) {
        case DeliveryProtocol::Connect::Connected:
            m_connected = true;
            if (!mainWindowExists()) {
                disconnectLine();
                m_connected = false;
                return Go::Abandon;
            }
            status(QStringLiteral("Connected to\r\n") + m_pass.carrier_name);
            m_transmissions = 1;
            m_reconnectedInPacket = true;
            // Both flags describe the current connection: the interrupted packet is about to be
            // sent on it, and earlier deliveries belong to the old one.
            m_attempted = true;
            m_delivered = false;
            return Go::Reconnected;
        case DeliveryProtocol::Connect::Failed:
            disconnectLine();
            ++failures;
            break;
        case DeliveryProtocol::Connect::PortUnavailable: ++failures; break;
        }
    }
    return Go::Lost;
}

DeliveryRun::MessageEnd DeliveryRun::takeUp(const QueuedMessage& m)
{
    // A message without a recipient is recorded and the run goes on to the next one.
    const std::optional<RecipientRow> recipient = m_queue.recipient(m.recipient);
    if (!recipient) {
        m_queue.recordNoRecipient(m);
        return MessageEnd::Done;
    }
    const RecipientRow& r = *recipient;

    m_queue.storeSender(m.id, m_pass.sender_name);
    // The sender is stored with the message in full; the log line and the outcome records take the
    // cut name.
    const QString from = m_pass.sender_name.left(kFromFieldSize);
    detail(QString(40, u'-'));
    detail(QStringLiteral("Working on message to: ") + r.full_name + QStringLiteral(" from: ") + from);
    status(QStringLiteral("Sending to\r\n") + r.full_name);

    const long messageAttempts = qMax(1L, m_pass.limits.message_attempts);
    const long queueAttempts = qMax(1L, m_pass.limits.queue_attempts);
    bool delivered = false;
    // Each attempt formats the message afresh and starts at its first packet, so if the second of
    // three packets gives up, the first is sent again too.
    for (long attempt = 0; !delivered && attempt < messageAttempts; ++attempt) {
        const Formatted f = format(m, r);
        if (!f.problem.isEmpty()) {
            detail(f.problem);
            m_queue.recordFinal(m, r.full_name, from);
            return MessageEnd::Done;
        }
        switch (deliverPackets(m, f)) {
        case DeliveryProtocol::Packet::Delivered: delivered = true; break;
        case DeliveryProtocol::Packet::Abandoned: return MessageEnd::Abandoned;
        default: break;
        }
        // Only a packet that gave up leaves both of these unset and so leads to another attempt.
        if (m_permanentFailure || m_queueCount >= queueAttempts)
            break;
    }

    if (delivered) {
        m_delivered = true;
        m_queue.recordDelivered(m, r.full_name, from, r.maxchars);
        // A later carrier failure in this run counts from zero again.
        m_carrierRetries = 0;
        m_queueCount = 0;
    } else {
        endUndelivered(m_queue, m, r.full_name, from, m_permanentFailure, EndLines::Terse);
    }
    return MessageEnd::Done;
}

DeliveryRun::Formatted DeliveryRun::format(const QueuedMessage& m, const RecipientRow& r)
{
    Formatted f;
    detail(QStringLiteral("Formatting message"));
    const KeepsWithNext keeps = [this](QChar c) { return m_protocol.keepsWithNext(c); };

    QString text = m.message;
    // Taken before any filtering, since the protocol may remove the subject from the text, and
    // what remains becomes the message body.
    const QString subject = m_protocol.takeSubject(text);
    if (!r.alpha) {
        const std::optional<QString> digits = m_protocol.numericText(text);
        if (!digits) {
            f.problem = QStringLiteral("Message text is empty. Nothing to send to a numeric pager");
            return f;
        }
        text = *digits;
    } else if (r.drop_control) {
        text = twpdial::frmRHSched::StripControlCharacters(text);
    } else {
        text = m_protocol.transparency(high_characters_to_tilde(text));
    }

    f.pagerId = r.ad_hoc ? m.pin : r.id;

    MacroValues v = message_macros(m, r, m_pass.sender_name, f.pagerId);
    v.subject = subject;
    v.message = text;
    // The same escape-pair rule goes to the layout and to the packet split, so neither cut parts a
    // pair.
    const QString out = lay_out_message(twpdial::mdlRHSched::state().global_db_folder, r, v, keeps);

    QString problem;
    const std::optional<QStringList> packets = m_protocol.wholeText()
        ? QStringList{out}
        : split_packets(out, m_carrier.tw_maxchars, &problem, keeps);
    if (!packets) {
        f.problem = problem;
        return f;
    }
    f.packets = *packets;
    if (f.packets.size() > 1)
        detail(QStringLiteral("Message broken into ") + QString::number(f.packets.size())
               + QStringLiteral(" smaller messages"));
    // Every packet is checked before the first is sent, so a message whose third packet cannot be
    // carried does not go out in part.
    for (const QString& packet : f.packets) {
        f.problem = m_protocol.packetProblem(f.pagerId, packet);
        if (!f.problem.isEmpty())
            return f;
    }
    // Cleared for each attempt. The early returns above skip this, but takeUp then ends the
    // message without reading the flag.
    m_permanentFailure = false;
    return f;
}

DeliveryProtocol::Packet DeliveryRun::deliverPackets(const QueuedMessage& m, const Formatted& f)
{
    const qsizetype n = f.packets.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (n > 1)
            detail(QStringLiteral("Working on message ") + QString::number(i + 1) + QStringLiteral(" of ")
                   + QString::number(n));
        // The exemption from the message limit lasts for one packet only.
        m_reconnectedInPacket = false;
        m_attempted = true;
        const DeliveryProtocol::Packet outcome = m_protocol.deliverPacket(f.pagerId, f.packets.at(i), *this);
        switch (outcome) {
        case DeliveryProtocol::Packet::Delivered: continue;
        case DeliveryProtocol::Packet::Rejected:
            m_permanentFailure = true;
            // One past the setting: with retries at 3, the message is stored with 4.
            m_queue.setRetries(m.id, DeliveryQueue::connectorLong(QStringLiteral("retries")) + 1);
            return outcome;
        case DeliveryProtocol::Packet::AccessDenied:
        case DeliveryProtocol::Packet::CarrierEnded:
        case DeliveryProtocol::Packet::NoResponse:
        // Jumps straight to the limit, so one such outcome stops both the attempts and the run.
        // The floor of 1 must match the one in run and takeUp, or a limit of 0 would leave the
        // count below theirs.
        case DeliveryProtocol::Packet::Lost: m_queueCount = qMax(1L, m_pass.limits.queue_attempts); return outcome;
        case DeliveryProtocol::Packet::GaveUp:
        case DeliveryProtocol::Packet::Abandoned: return outcome;
        }
    }
    return DeliveryProtocol::Packet::Delivered;
}

}  // namespace twpdial
