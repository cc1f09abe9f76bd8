#include "twpdial/net/snpp_sender.h"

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
#include "twpdial/engine/wait_seconds.h"
#include "twpdial/engine/wire_id.h"
#include "twpdial/net/net_text.h"
#include "twpdial/net/snpp_dialogue.h"
#include "twpdial/net/tcp_connect.h"

#include <memory>

namespace twpdial {

namespace {

const QString kProcedure = QStringLiteral("SendSNPP");

using report::detail;

void status(const QString& text) { report::status(kProcedure, text); }

bool mainWindowExists() { return report::mainWindowExists(kProcedure); }

// The carrier's password as the LOGI command carries it, or why it cannot go.
WireId logOnPassword(const CarrierRow& carrier)
{
    return WireId::encodeSecret(QStringLiteral("password"), carrier.tw_auth_pass.trimmed(),
                                QStringLiteral("an SNPP command"));
}

// The message in hand with its formatted packets, kept across a reconnection.
struct Work {
    QueuedMessage message;
    RecipientRow recipient;
    QString from;
    QString pagerId;
    WireId wirePagerId;  // the pager ID as the PAGE command carries it
    QStringList packets;
    int next = 0;  // index of the packet to send next
    bool permanent = false;
    bool accepted = false;  // the latest packet's SEND was accepted
};

class SnppRun {
public:
    SnppRun(const CarrierRow& carrier, PassContext& pass)
        : m_carrier(carrier), m_pass(pass), m_queue(pass, kProcedure), m_retries(carrier.tw_retries)
    {
    }

    void run()
    {
        detail(QString(40, u'='));
        detail(QStringLiteral("Start connection to carrier: ") + m_pass.carrier_name);
        detail(QStringLiteral("Connect using SNPP protocol"));
        status(QStringLiteral("Connecting to\r\n") + m_pass.carrier_name);

        bool ok = false;
        const uint port = trim_blanks(m_carrier.tw_modem_settings).toUInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            detail(QStringLiteral("\"%1\" is not a port number (1 to 65535)").arg(m_carrier.tw_modem_settings));
            m_queue.carrierFailureStep(m_retries, true);
            return;
        }
        m_port = quint16(port);
        // A password the LOGI command cannot carry is never sent altered: the carrier is used
        // without a login, as after one it refused.
        if (m_carrier.tw_auth_type == 1)
            m_logon = logOnPassword(m_carrier);

        // The messages that fail on their own are settled before a connection is made: a run
        // left with nothing else makes none, and is not the carrier's failure. The first message
        // that can go is only looked at: its lines follow the connection's.
        m_ready = findReady();
        if (!m_ready && (m_windowGone || !m_try.counts())) {
            if (m_try.counts())
                m_queue.carrierFailureStep(m_retries, true);
            return;
        }

        // A connection left for the message limit is made again; one that fails ends the run.
        for (;;) {
            const bool greeted = connect();
            if (greeted)
                serve();
            disconnect(greeted);
            if (!greeted || !m_resume)
                break;
        }
        // A run that delivered nothing counts against the carrier, whatever kept it from
        // delivering (no connection, no greeting, 421, a lost connection, only refusals, an empty
        // queue). Its pending messages wait together, and among them the queue offers the ones
        // tried fewer times first, so a message refused again and again cannot keep the others
        // from their turn.
        if (!m_delivered)
            m_queue.carrierFailureStep(m_retries, true);
    }

private:
    // Connects, waits for the greeting and logs on; true once greeted.
    bool connect()
    {
        m_tcp = m_pass.connections().tcpControl();
        m_lines = std::make_unique<TcpLines>(*m_tcp);
        m_dialogue = std::make_unique<SnppDialogue>(*m_lines);
        m_try.tried();
        const QString host = m_carrier.tw_phone_number;
        if (!open_connection(*m_tcp, host, m_port)) {
            detail(QStringLiteral("Unable to connect to carrier"));
            return false;
        }
        detail(QStringLiteral("Connected to: ") + host + QLatin1Char(':') + m_carrier.tw_modem_settings);
        status(QStringLiteral("Connected to\r\n") + m_pass.carrier_name);
        if (!m_dialogue->greet()) {
            detail(QStringLiteral("SNPP not present on host"));
            return false;
        }
        detail(QStringLiteral("SNPP Session Started"));
        if (m_carrier.tw_auth_type == 1 && !m_logon.ok()) {
            detail(m_logon.problem());
            detail(QStringLiteral("Login not sent"));
        } else if (m_carrier.tw_auth_type == 1) {
            detail(m_dialogue->login(m_logon) ? QStringLiteral("Login accepted")
                                              : QStringLiteral("Login not accepted"));
        }
        return true;
    }

    void disconnect(bool greeted)
    {
        if (greeted) {
            status(QStringLiteral("Disconnecting"));
            if (m_dialogue->lastReply() > 0)
                m_dialogue->quit();
        }
        m_tcp->Close();
        detail(QStringLiteral("Disconnected from server"));
    }

    // The messages on one connection, from the one in hand; returns when the queue is done, a reply
    // ends the connection's work, the main window is gone or the message limit asks for a new
    // connection.
    void serve()
    {
        m_onConnection = 0;
        m_stop = false;
        if (m_resume) {
            // The interrupted packet is the first of this connection, without a reset before it.
            m_resume = false;
        } else {
            m_lastAccepted = true;
            if (!m_ready)
                return;
            if (!m_takenUp) {
                // The message found ready before the connection is taken up on it.
                m_ready = takeUpFrom(m_work.message, true);
                if (!m_ready)
                    return;
            }
        }
        for (;;) {
            if (!sendPackets() || !finishMessage())
                return;
            m_ready = !m_stop && takeUpNext(true);
            if (!m_ready)
                return;
        }
    }

    // Takes up due messages until one is ready to go, settling those that fail on their own;
    // false when none is left or the main window is gone. On a connection each comes after the
    // pause between messages, and after a packet not accepted with a reset before it.
    bool takeUpNext(bool connected) { return takeUpFrom(connected ? nextMessage() : m_queue.nextDue(), connected); }

    // takeUpNext from the given message on.
    bool takeUpFrom(std::optional<QueuedMessage> message, bool connected)
    {
        while (message) {
            if (connected && !m_lastAccepted)
                m_dialogue->reset();
            if (takeUp(*message))
                return true;
            if (!finishMessage())
                return false;
            message = connected ? nextMessage() : m_queue.nextDue();
        }
        return false;
    }

    // The next due message, after the pause between messages when there is one.
    std::optional<QueuedMessage> nextMessage()
    {
        std::optional<QueuedMessage> message = m_queue.nextDue();
        const qint64 delay = DeliveryQueue::connectorLong(QStringLiteral("snpp_message_delay"));
        if (message && delay > 0)
            platform::sleep_ms(delay);
        return message;
    }

    // Before a connection: the first due message that can go, looked at without a line of its own
    // and left waiting in m_work, the ones before it that fail on their own settled; false when
    // none is left or the main window is gone.
    bool findReady()
    {
        for (std::optional<QueuedMessage> message = m_queue.nextDue(); message; message = m_queue.nextDue()) {
            m_work = {};
            m_work.message = *message;
            if (const std::optional<RecipientRow> found = m_queue.recipient(message->recipient)) {
                m_work.recipient = *found;
                if (prepare().isEmpty()) {
                    m_takenUp = false;
                    return true;
                }
            }
            if (takeUp(*message))
                return true;  // it can go after all (changed meanwhile)
            if (!finishMessage())
                return false;
        }
        return false;
    }

    // Formats the message in hand for its recipient, without a line; the problem that fails it for
    // good, or an empty text.
    QString prepare()
    {
        QString problem = format(m_work.message, m_work.recipient);
        if (problem.isEmpty()) {
            // A blank would end the ID early (PAGE takes what follows as a PIN); "<" and ">" are taken for
            // a typing error, as in every protocol.
            m_work.wirePagerId = WireId::encode(
                QStringLiteral("pager ID"), m_work.pagerId, QStringLiteral("an SNPP command"),
                WireRule{.unicode = false, .refused = QStringLiteral(" <>"), .required = true});
            problem = m_work.wirePagerId.problem();
        }
        return problem;
    }

    // Looks the recipient up and formats the message; false when it was settled at once.
    bool takeUp(const QueuedMessage& m)
    {
        m_work = {};
        m_work.message = m;
        m_takenUp = true;
        const std::optional<RecipientRow> found = m_queue.recipient(m.recipient);
        if (!found) {
            // Counted against the carrier, as a run of messages without recipients always was.
            m_try.tried();
            m_queue.recordNoRecipient(m);
            m_settled = true;
            return false;
        }
        m_settled = false;
        m_work.recipient = *found;
        const RecipientRow& r = m_work.recipient;
        m_queue.storeSender(m.id, m_pass.sender_name);
        m_work.from = m_pass.sender_name.left(kFromFieldSize);
        detail(QString(40, u'-'));
        detail(QStringLiteral("Working on message to: ") + r.full_name + QStringLiteral(" from: ") + m_work.from);
        detail(QStringLiteral("Formatting message"));

        const QString problem = prepare();
        if (problem.isEmpty() || !m_work.packets.isEmpty())
            log_packet_split(m_work.packets);
        if (!problem.isEmpty()) {
            detail(problem);
            m_try.refusedHere();
            m_work.permanent = true;
            m_work.packets.clear();
            return false;
        }
        return true;
    }

    QString format(const QueuedMessage& m, const RecipientRow& r)
    {
        return pager_packets(m, r, m_pass.sender_name, m_carrier.tw_maxchars, high_characters_to_tilde, m_work.packets,
                             m_work.pagerId);
    }

    // The packets from the one in hand; false when the connection must be made again first.
    bool sendPackets()
    {
        const int count = int(m_work.packets.size());
        const RecipientRow& r = m_work.recipient;
        for (; m_work.next < count; ++m_work.next) {
            const qint64 limit = m_carrier.tw_message_limit;
            if (limit > 0 && m_onConnection >= limit) {
                detail(QStringLiteral("Carrier message limit reached, Reconnecting..."));
                m_resume = true;
                return false;
            }
            ++m_onConnection;
            if (count > 1)
                detail(QStringLiteral("Working on packet %1 of %2").arg(m_work.next + 1).arg(count));
            m_work.accepted = false;
            m_lastAccepted = false;
            detail(QStringLiteral("Sending message"));
            status(QStringLiteral("Sending to\r\n") + r.full_name);
            const SnppPacketResult result = m_dialogue->sendPacket(m_work.wirePagerId, m_work.packets.at(m_work.next));
            m_stop = m_stop || result.stop_after_message;
            m_work.permanent = m_work.permanent || result.permanent_failure;
            if (!result.accepted) {
                // The message is sent only when every packet is: the first one refused ends it.
                ++m_work.next;
                break;
            }
            detail(QStringLiteral("Message sent"));
            m_work.accepted = true;
            m_lastAccepted = true;
        }
        return true;
    }

    // Writes the outcome of the message in hand; false when the main window is gone.
    bool finishMessage()
    {
        const QueuedMessage& m = m_work.message;
        const RecipientRow& r = m_work.recipient;
        if (!m_settled) {
            const bool delivered = m_work.accepted && m_work.next >= m_work.packets.size() && !m_work.packets.isEmpty();
            if (delivered) {
                m_delivered = true;
                m_queue.recordDelivered(m, r.full_name, m_work.from, m.message.size());
                m_retries = 0;
            } else {
                detail(QStringLiteral("Message not accepted"));
                endUndelivered(m_queue, m, r.full_name, m_work.from, m_work.permanent);
            }
        }
        m_settled = false;
        m_windowGone = !mainWindowExists();
        return !m_windowGone;
    }

    const CarrierRow& m_carrier;
    PassContext& m_pass;
    DeliveryQueue m_queue;
    qint64 m_retries;
    quint16 m_port = 0;
    WireId m_logon;  // the LOGI password, when the carrier logs on
    std::unique_ptr<common::TcpControl> m_tcp;
    std::unique_ptr<TcpLines> m_lines;
    std::unique_ptr<SnppDialogue> m_dialogue;
    Work m_work;
    bool m_settled = false;  // the message in hand already has its outcome
    bool m_resume = false;  // a packet waits for the next connection
    bool m_stop = false;  // a reply ended this connection's work after the message
    bool m_lastAccepted = true;  // no reset needed before the next message
    bool m_delivered = false;  // a message was delivered in this run
    bool m_ready = false;  // the message in hand is formatted and waits for its packets
    bool m_takenUp = false;  // the message in hand has its lines (else it was only looked at)
    bool m_windowGone = false;
    CarrierTry m_try;
    qint64 m_onConnection = 0;  // packets begun on this connection
};

}  // namespace

void SnppSender::run(const CarrierRow& carrier, PassContext& pass) { SnppRun(carrier, pass).run(); }

}  // namespace twpdial
