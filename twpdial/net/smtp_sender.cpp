/*
 * Works through the due messages of one mail carrier. SmtpRun::run() checks the port and the
 * sender addresses, then passes each message to takeUp(), where prepare() turns it into an
 * SmtpMessage and deliver() offers that to the hosts from hosts() until one takes it. Each host
 * gets its own socket, with SmtpSecureSession for the encrypted modes and SmtpDialogue for plain.
 * The outcome goes back through m_queue, while m_connected and m_try gather over the whole run
 * whether the carrier itself is to be counted as failed.
 */
#include "twpdial/net/smtp_sender.h"

#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/delivery_queue.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/engine_text.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/mail_lookup.h"
#include "twpdial/engine/message_end.h"
#include "twpdial/engine/message_format.h"
#include "twpdial/engine/run_report.h"
#include "twpdial/engine/status_lines.h"
#include "twpdial/engine/tcp_control.h"
#include "twpdial/engine/tcp_lines.h"
#include "twpdial/engine/wait_seconds.h"
#include "twpdial/engine/wire_id.h"
#include "twpdial/net/mx_lookup.h"
#include "twpdial/net/net_text.h"
#include "twpdial/net/smtp_dialogue.h"
#include "twpdial/net/smtp_mail.h"
#include "twpdial/net/smtp_secure.h"
#include "twpdial/net/smtp_text.h"
#include "twpdial/net/tcp_connect.h"
#include "twpdial/net/unique_number.h"

namespace twpdial {

namespace {

const QString kProcedure = QStringLiteral("SendSMTP");

using report::detail;

void status(const QString& text) { report::status(kProcedure, text); }

bool mainWindowExists() { return report::mainWindowExists(kProcedure); }

// The envelope's sender: the carrier's user name with the sender override, else the engine's
// sender address.
QString from_address(const CarrierRow& carrier, const QString& senderAddress)
{
    // Type 2 makes the user name an address; the encrypted session then sends no log-on.
    return carrier.tw_auth_type == 2 ? carrier.tw_auth_user : senderAddress;
}

// Why the addresses every mail of the carrier's run is sent from cannot go on the wire, or nothing.
QString sender_problem(const CarrierRow& carrier, const QString& senderAddress)
{
    // The text names the field that was checked, so with type 2 the log speaks of the user name.
    const QString problem = mail_address_problem(carrier.tw_auth_type == 2 ? QStringLiteral("user name")
                                                                           : QStringLiteral("sender address"),
                                                 from_address(carrier, senderAddress));
    if (!problem.isEmpty())
        return problem;
    // The engine's own address goes in the From field of every mail, and the encrypted session
    // sends from it whatever the carrier says: checked whichever address the envelope carries. An
    // empty one in the plain session's From field ("<>") alters nothing.
    if (smtp_port(carrier.tw_modem_settings).mode != SmtpMode::Plain || !senderAddress.isEmpty())
        return mail_address_problem(QStringLiteral("sender address"), senderAddress);
    // Reached only in plain mode with an empty engine address.
    return {};
}

// The state of one run for one carrier. It keeps references to the carrier and the pass, so both
// must outlive it.
class SmtpRun {
public:
    SmtpRun(const CarrierRow& carrier, PassContext& pass)
        : m_carrier(carrier), m_pass(pass), m_queue(pass, kProcedure), m_retries(carrier.tw_retries)
    {
    }

    void run()
    {
        detail(QString(40, u'='));
        detail(QStringLiteral("Start connection to carrier: ") + m_pass.carrier_name);
        m_port = smtp_port(m_carrier.tw_modem_settings);
        if (!m_port.problem.isEmpty()) {
            detail(m_port.problem);
            // No message has been read yet at this point, so only the carrier's failure is stepped
            // and the queue is left as it was.
            m_queue.carrierFailureStep(m_retries, true);
            return;
        }
        detail(m_port.line);
        status(QStringLiteral("Connecting to\r\n") + m_pass.carrier_name);
        // The dispatcher calls no carrier whose sender addresses a mail command cannot carry
        // (carrierProblem); should one get here, no mail is sent from them.
        const QString unusable = sender_problem(m_carrier, m_pass.sender_address);
        if (!unusable.isEmpty()) {
            detail(unusable);
            m_queue.carrierFailureStep(m_retries, true);
            return;
        }

        // A message and its recipient are read together, as it is taken up at once.
        std::optional<DeliveryQueue::DueMessage> due = m_queue.nextDueWithRecipient();
        // The main window is checked after a message, not before, so the first due message is
        // taken up in any case and a message in hand is always finished.
        while (due) {
            takeUp(due->message, due->recipient);
            if (!mainWindowExists())
                break;
            // The next message is read before the pause, so the run does not wait after its last
            // one. The price is a recipient that may be stale by the time the pause ends, hence
            // the second read.
            due = m_queue.nextDueWithRecipient();
            const qint64 delay = DeliveryQueue::connectorLong(QStringLiteral("smtp_message_delay"));
            if (due && delay > 0) {
                platform::sleep_ms(delay);
                // The recipient may have changed meanwhile.
                due->recipient = m_queue.recipient(due->message.recipient);
            }
        }
        // Counted once for the run, however many messages failed, and not when a server was
        // reached, even if it refused the mail.
        if (!m_connected && m_try.counts())
            m_queue.carrierFailureStep(m_retries, true);
    }

private:
    QString fromAddress() const { return from_address(m_carrier, m_pass.sender_address); }

    // Takes one message to its end in the queue: no recipient, delivered or undelivered. A message
    // that could not be prepared is not offered to a host.
    void takeUp(const QueuedMessage& m, const std::optional<RecipientRow>& found)
    {
        if (!found) {
            // Counted against the carrier, as a run of messages without recipients always was.
            m_try.tried();
            m_queue.recordNoRecipient(m);
            return;
        }
        const RecipientRow& r = *found;
        status(QStringLiteral("Sending to\r\n") + r.full_name);
        // The shortened name goes into the log and the delivery records; storeSender() gets the
        // full one.
        const QString from = m_pass.sender_name.left(kFromFieldSize);
        m_queue.storeSender(m.id, m_pass.sender_name);
        detail(QString(40, u'-'));
        detail(QStringLiteral("Working on message to: ") + r.full_name + QStringLiteral(" from: ") + from);

        SmtpMessage mail;
        QString problem;
        bool permanent = false;
        bool recorded = false;
        const bool prepared = prepare(m, r, mail, problem);
        bool sent = false;
        if (prepared) {
            m_try.tried();
            // The callback writes the delivery while the session is still open. It refers to
            // locals of this method, so it must not be called after takeUp() returns.
            sent = deliver(mail, permanent, [&] {
                m_queue.recordDelivered(m, r.full_name, from, r.maxchars);
                recorded = true;
            });
        }
        // Only prepare() fills problem. The message itself could not be made into a mail, so the
        // failure is permanent and not left to the hosts' replies.
        if (!problem.isEmpty()) {
            detail(problem);
            permanent = true;
        }
        // Kept apart from tried(), as no host was asked; run() consults m_try.counts() before it
        // steps the carrier's failures.
        if (!prepared)
            m_try.refusedHere();

        if (sent) {
            // Covers a delivery whose callback did not run; the flag keeps a message from being
            // recorded twice.
            if (!recorded)
                m_queue.recordDelivered(m, r.full_name, from, r.maxchars);
            return;
        }
        detail(QStringLiteral("Message not accepted"));
        // Without a problem from prepare(), permanent can be set only by a plain session; after
        // encrypted ones it is still false.
        endUndelivered(m_queue, m, r.full_name, from, permanent);
    }

    // Fills mail from the message and its recipient. On false, problem is to hold the reason and
    // mail may be half filled, so it must not be sent.
    bool prepare(const QueuedMessage& m, const RecipientRow& r, SmtpMessage& mail, QString& problem)
    {
        detail(QStringLiteral("Formatting message"));
        QString text = m.message;
        const QString& folder = twpdial::mdlRHSched::state().global_db_folder;
        const QString subjectLayout = recipient_template(folder, r, QStringLiteral("%Subject%"),
                                                         QStringLiteral(".stp"));

        // Cut before the control characters are treated, because the delimiter may itself be a
        // carriage return. The text is only read, so the subject line also stays in the message.
        QString subject = cut_subject(
            text,
            twpdial::mdlRHSched::get_setting_text(QStringLiteral("connector"), QStringLiteral("subject_delimiter")),
            DeliveryQueue::connectorLong(QStringLiteral("subject_search_length")), m_carrier.tw_maxchars, r.maxchars);
        // A numeric pager gets digits only and nothing is sent without them; the other two
        // branches treat text and subject alike, so both follow the same character rule.
        if (!r.alpha) {
            const std::optional<QString> digits = paging_numeric_text(text);
            if (!digits) {
                problem = QStringLiteral("Message text is empty. Nothing to send to a numeric pager");
                return false;
            }
            text = *digits;
        } else if (r.drop_control) {
            text = twpdial::frmRHSched::StripControlCharacters(text);
            subject = twpdial::frmRHSched::StripControlCharacters(subject);
        } else {
            text = high_characters_to_tilde(text);
            subject = high_characters_to_tilde(subject);
        }

        mail.recipient_address = mail_recipient_address(r.ad_hoc, m.pin, r.id, m_carrier.tw_phone_number);
        // Checked before the address is used, as it goes into RCPT TO and the header, where a
        // blank or an angle bracket would change the command.
        problem = mail_address_problem(QStringLiteral("address"), mail.recipient_address);
        if (!problem.isEmpty())
            return false;

        // The macros are expanded in two rounds. The subject layout sees the subject as cut from
        // the message; then v.subject and v.message are replaced, so the message layout sees the
        // finished subject and the converted text.
        MacroValues v = message_macros(m, r, m_pass.sender_name, mail.recipient_address);
        v.subject = subject;
        QString subjectText = expand_macros(subjectLayout, v);
        subjectText.replace(QLatin1Char('\t'), QString(kTabBlanks, u' '));
        if (subjectText.isEmpty())
            subjectText = QStringLiteral("Text Message");
        v.subject = trim_blanks(subjectText);
        v.message = text;
        const QString body = trim_blanks(lay_out_message(folder, r, v));

        // Gets the subject untrimmed, as it counts towards the size of the first packet.
        const std::optional<QStringList> packets = mail_packets(body, subjectText, m_carrier.tw_maxchars, &problem);
        if (!packets)
            return false;
        log_packet_split(*packets);

        mail.packets = *packets;
        // header_value() turns control characters into blanks, so a line break in the subject
        // cannot start another header field.
        mail.subject_text = header_value(subjectText);
        mail.subject = header_value(trim_blanks(subjectText));
        // Both checked before the run (carrierProblem).
        mail.from_address = fromAddress();
        mail.from_domain = twpdial::mdlRHSched::email_domain(mail.from_address);
        mail.sender_address = m_pass.sender_address;
        mail.full_name = r.full_name;
        mail.auth_type = m_carrier.tw_auth_type;
        mail.auth_user = m_carrier.tw_auth_user;
        mail.auth_pass = m_carrier.tw_auth_pass;
        // The numbers of the packets' Message-IDs, drawn before the conversation: no mail waits on
        // the database between the server's 354 and its text. A mail tried on another host
        // takes its numbers from the same run.
        const qint32 packetCount = qint32(mail.packets.size());
        const qint32 first = twpdial::get_unique_block(packetCount);
        // The numbers go round within the block: with first 700 and three packets the calls give
        // 700, 701, 702 and then 700 again. A second host goes on where the first stopped and
        // needs no new block.
        mail.unique_number = [first, packetCount, next = qint32(0)]() mutable { return first + next++ % packetCount; };
        return true;
    }

    // A host of a message: the relay as stored (the socket resolves it), or a mail exchanger
    // (or the domain itself) resolved through the same DNS servers that named it.
    struct MailHost {
        QString name;
        bool lookUp = false;
    };

    static bool unset(const QString& server)
    {
        const QString t = server.trimmed();
        return t.isEmpty() || t == QLatin1String("0.0.0.0");
    }

    // Lists the hosts in the order they are tried. With relay mail on, the relay is the only one;
    // otherwise the domain's own hosts come first and a stored relay comes last as a fallback. The
    // list may be empty, and then deliver() returns false.
    QList<MailHost> hosts(const QString& recipientAddress)
    {
        if (m_carrier.tw_relay_mail)
            return {{m_carrier.tw_relay_server, false}};
        QList<MailHost> list;
        const QString domain = twpdial::mdlRHSched::email_domain(recipientAddress);
        QString dns1 = twpdial::mdlRHSched::get_setting_text(QStringLiteral("connector"), QStringLiteral("dns1"));
        QString dns2 = twpdial::mdlRHSched::get_setting_text(QStringLiteral("connector"), QStringLiteral("dns2"));
        // One usable setting is enough to keep the configured pair; only when both are unset are
        // they filled in by get_dns_servers().
        if (unset(dns1) && unset(dns2))
            twpdial::mdlRHSched::get_dns_servers(dns1, dns2);
        QList<DnsServer> servers;
        // A text that cannot be read as a server is left out, so the list can be empty even though
        // a setting is there.
        for (const QString& text : {dns1, dns2})
            if (const std::optional<DnsServer> server = dns_server(text))
                servers << *server;
        // Made before any entry with lookUp true is added, which is what lets deliver() use
        // m_resolver for those entries without a check. The early return for relay mail adds no
        // such entry.
        m_resolver = std::make_unique<MailResolver>(servers);
        if (servers.isEmpty()) {
            twpdial::frmRHSched::LogIt(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                       QStringLiteral("general"),
                                       QStringLiteral("Warning - no DNS servers are configured"));
            // With no DNS server to ask, the name is left for the socket to resolve.
            if (!domain.isEmpty())
                list << MailHost{domain, false};
        } else if (!domain.isEmpty()) {
            detail(QStringLiteral("Looking up mailserver for ") + domain);
            const DnsAnswer mx = m_resolver->exchangers(domain);
            // A failed look-up is not the same as an answer without exchangers: it adds no host,
            // so the mail is not sent to the domain's own address on a guess, and only the
            // fallback relay remains.
            if (mx.failed) {
                detail(QStringLiteral("Unable to look up the mail servers of %1: %2").arg(domain, mx.problem));
            } else if (mx.names.isEmpty()) {
                detail(QStringLiteral("No MX records found for destination domain"));
                // A domain without exchangers takes its mail at its own address.
                list << MailHost{domain, true};
            } else {
                detail(QStringLiteral("MX host list received from ") + dns1 + QStringLiteral(" and ") + dns2
                       + QStringLiteral(" :"));
                for (const QString& name : mx.names) {
                    detail(name);
                    list << MailHost{name, true};
                }
            }
        }
        if (!trim_blanks(m_carrier.tw_relay_server).isEmpty())
            list << MailHost{m_carrier.tw_relay_server, false};
        return list;
    }

    // recordSent runs as soon as a host has taken the whole message, before its session closes.
    bool deliver(SmtpMessage& mail, bool& permanent, const std::function<void()>& recordSent)
    {
        // Set once for all hosts; the first session that gets the whole message accepted calls it.
        mail.on_sent = recordSent;
        for (const MailHost& host : hosts(mail.recipient_address)) {
            detail(QStringLiteral("Trying host: ") + host.name);
            QString address = host.name;
            if (host.lookUp) {
                // Never "0.0.0.0" for a name that does not resolve: that reaches this machine.
                const DnsAnswer found = m_resolver->addresses(host.name);
                if (found.failed || found.names.isEmpty()) {
                    detail(QStringLiteral("Unable to resolve host %1 - skipped").arg(host.name));
                    // Goes on to the next host; the message is not given up for one name.
                    continue;
                }
                // Only the first address of a host is tried; if it fails, the next host follows.
                address = found.names.first();
            }
            // A new socket for each host, so nothing of a failed session carries over to the next.
            std::unique_ptr<common::TcpControl> tcp = m_pass.connections().tcpControl();
            if (m_port.mode != SmtpMode::Plain) {
                // The certificate is checked against the host name as listed, not the address.
                tcp->SetPeerName(host.name);
                // The cast loses nothing, since run() stops on a port outside 1 to 65535 before
                // any message is read.
                const SmtpOutcome out = SmtpSecureSession(*tcp, mail, m_port.mode, address, quint16(m_port.port)).run();
                // Assigned, not combined as in the plain branch: the latest session that opened
                // decides. A host that could not be opened leaves the earlier value as it is.
                if (out.opened)
                    m_connected = out.connected;
                if (out.message_sent)
                    return true;
                // permanent is left alone here, so a refusal by this host does not end the
                // message.
                continue;
            }
            if (!open_connection(*tcp, address, quint16(m_port.port)))
                continue;
            detail(QStringLiteral("Connected to: ") + host.name);
            status(QStringLiteral("Connected to\r\n") + m_pass.carrier_name);
            TcpLines lines(*tcp);
            const SmtpOutcome out = SmtpDialogue(lines, mail).run();
            tcp->Close();
            // Once a plain session has reached a server, the flag stays true for the rest of the
            // run.
            m_connected = m_connected || out.connected;
            // One host's permanent refusal sticks, though the remaining hosts are still tried; it
            // matters only if none of them takes the message.
            permanent = permanent || out.permanent_failure;
            if (out.message_sent)
                return true;
        }
        return false;
    }

    const CarrierRow& m_carrier;
    PassContext& m_pass;
    DeliveryQueue m_queue;
    qint64 m_retries;
    SmtpPort m_port;
    // Lives across messages: run() reads it after the last one to decide whether the carrier
    // failed.
    bool m_connected = false;
    CarrierTry m_try;
    // Null until hosts() gets past the relay case, then replaced for each message, so changed DNS
    // settings take effect with the next one.
    std::unique_ptr<MailResolver> m_resolver;
};

}  // namespace

// The same check run() makes at its start, so a carrier passed here is not stopped there unless
// its data changed in between.
QString SmtpSender::carrierProblem(const CarrierRow& carrier, const PassContext& pass) const
{
    return sender_problem(carrier, pass.sender_address);
}

// The SmtpRun lasts for this call only, so flags and counts start afresh with each run.
void SmtpSender::run(const CarrierRow& carrier, PassContext& pass) { SmtpRun(carrier, pass).run(); }

}  // namespace twpdial
