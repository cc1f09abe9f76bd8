#pragma once
// The delivery run every connection-oriented sender makes for one carrier: connect, deliver each
// due message of the carrier (re-querying the queue after each, so messages queued meanwhile go
// out on the same connection), write each outcome back, sign off and disconnect.
//
// The run owns everything but the wire: the queue, the recipient lookup, the character filters,
// the template and its macros, the cut to the recipient's maximum, the packets of the carrier's
// maximum, the outcomes (sent, a retry, a final failure), the carrier's failure count, the
// message limit with its reconnections, the pause between messages and the main-window tests. A
// protocol supplies the wire: connect (with its log-on), deliver one packet, sign off,
// disconnect, and the few texts and rules that are its own.
//
// Bounds: a reconnection for the message limit is tried connect_attempts times; when it still
// fails, the message counts one failed try and the carrier failure step follows, as after a
// carrier that stopped answering. A message that cannot be split safely fails at once with a
// log line.
#include "twpdial/engine/delivery_queue.h"
#include "twpdial/engine/message_format.h"
#include "twpdial/engine/sender.h"

#include <QString>

namespace twpdial {

// The run's side of the message limit: a protocol calls beforeUnit() before it sends each
// transmission unit (the first sending and every repetition).
class UnitGate {
public:
    enum class Go {
        Send,  // send the unit
        Reconnected,  // the line was hung up and dialled again: start the packet again from its
        // first unit (it then goes out whole on the new connection)
        Abandon,  // the main window is gone: return at once, nothing more is sent or written
        Lost,  // the connection could not be made again: the packet failed
    };
    virtual ~UnitGate() = default;
    virtual Go beforeUnit() = 0;
};

class DeliveryProtocol {
public:
    enum class Connect { Connected, Failed, PortUnavailable };
    enum class Packet {
        Delivered,  // every unit acknowledged
        GaveUp,  // a unit refused as often as allowed
        Rejected,  // refused for good (the message fails whatever its retries)
        CarrierEnded,  // the carrier ended the connection
        NoResponse,  // the carrier stopped answering
        AccessDenied,  // the carrier refused the log-on data: no further message on this connection
        Lost,  // the message-limit reconnection failed (UnitGate::Go::Lost)
        Abandoned,  // the main window went away during a reconnection (UnitGate::Go::Abandon)
    };

    virtual ~DeliveryProtocol() = default;

    // The sender's procedure name for the error routine ("SendTAP").
    virtual QString procedureName() const = 0;
    // The line logged after "Start connection to carrier: " ("Connect using TAP protocol").
    virtual QString protocolLine() const = 0;
    // The name of its pause setting in the category connector ("tap_message_delay"); an empty
    // name: no pause between messages.
    virtual QString delaySetting() const = 0;

    // The subject for "%Subject%", taken from the message's text (which may give it up); none by
    // default.
    virtual QString takeSubject(QString& text) const
    {
        Q_UNUSED(text);
        return {};
    }
    // True when the formatted text goes as one piece whatever its length (a document, not packets).
    virtual bool wholeText() const { return false; }

    // The text for a numeric pager, none when there is nothing to send.
    virtual std::optional<QString> numericText(const QString& text) const { return numeric_text(text); }

    // True when a first connection that fails counts as a failed run of the carrier (its count
    // rises and its pending messages wait the retry interval).
    virtual bool failedConnectionCounts() const { return false; }
    // True when a connection on which messages were tried and none was delivered counts as a
    // failed run of the carrier.
    virtual bool noneDeliveredCounts() const { return false; }

    // The protocol's transparency rule, applied to the filtered text of an alphanumeric pager
    // whose recipient keeps control characters.
    virtual QString transparency(const QString& text) const { return text; }
    // The lead character of the protocol's escape pairs, which a cut must not separate from the
    // character after it.
    virtual bool keepsWithNext(QChar c) const
    {
        Q_UNUSED(c);
        return false;
    }
    // Why the protocol cannot carry this packet to this pager id (an empty text when it can).
    virtual QString packetProblem(const QString& pagerId, const QString& packet) const
    {
        Q_UNUSED(pagerId);
        Q_UNUSED(packet);
        return {};
    }

    // Prepares the line, reaches the carrier and logs on.
    virtual Connect connect() = 0;
    virtual Packet deliverPacket(const QString& pagerId, const QString& text, UnitGate& gate) = 0;
    // Tells the carrier the exchange is over (before the final disconnect only).
    virtual void signOff() {}
    virtual void disconnect() = 0;
};

class DeliveryRun : private UnitGate {
public:
    DeliveryRun(DeliveryProtocol& protocol, const CarrierRow& carrier, PassContext& pass);

    void run();

private:
    enum class MessageEnd { Done, Abandoned };

    struct Formatted {
        QString pagerId;
        QStringList packets;
        QString problem;  // not empty: the message cannot be sent
    };

    Go beforeUnit() override;

    bool connectAtStart();
    void disconnectLine();
    MessageEnd takeUp(const QueuedMessage& m);
    Formatted format(const QueuedMessage& m, const RecipientRow& r);
    DeliveryProtocol::Packet deliverPackets(const QueuedMessage& m, const Formatted& f);
    bool mainWindowExists();

    void detail(const QString& line);
    void status(const QString& text);

    DeliveryProtocol& m_protocol;
    const CarrierRow& m_carrier;
    PassContext& m_pass;
    DeliveryQueue m_queue;

    bool m_connected = false;
    bool m_reconnectedInPacket = false;
    bool m_attempted = false;  // a packet went out on this connection
    bool m_delivered = false;  // a message was delivered on this connection
    qint64 m_transmissions = 0;
    long m_queueCount = 0;
    bool m_permanentFailure = false;
    qint64 m_carrierRetries = 0;  // the carrier's count as the run knows it
};

}  // namespace twpdial
