#pragma once
// What the dispatcher hands a protocol sender: the carrier's row of the due-message query and the
// values of the pass. A sender makes one delivery run for its carrier (connect, deliver every due
// message of the carrier, disconnect), handles its own errors and ends its run early when the main
// window is gone.
#include "twpdial/engine/connections.h"

#include <QString>
#include <QVariant>

namespace platform::db {
class Cursor;
class Database;
class Recordset;
}

namespace twpdial {

// The carrier columns of one due row, in the order the query names them. A Null text reads as
// the empty text and a Null number as 0; tw_priority keeps its Null.
struct CarrierRow {
    QString tw_name;
    QString tw_phone_number;
    QString tw_modem_settings;
    qint64 tw_maxchars = 0;
    QString tw_init_string;
    qint64 tw_retries = 0;
    qint64 tw_message_limit = 0;
    QVariant tw_dial_type;  // Null stays Null: such a carrier has no protocol
    bool tw_relay_mail = false;
    QString tw_relay_server;
    qint64 tw_auth_type = 0;
    QString tw_auth_user;
    QString tw_auth_pass;
    QVariant tw_priority;

    static CarrierRow fromRecord(const platform::db::Cursor& rs);
};

// How often the senders try each step. The dispatcher stores them again for every carrier.
struct AttemptLimits {
    long connect_attempts = 1;  // connections (UCP)
    long hangup_attempts = 3;  // hang-ups (GSM)
    long reset_attempts = 3;  // modem resets (modem senders)
    long queue_attempts = 1;  // passes over the carrier's queue (TAP, UCP)
    long message_attempts = 1;  // tries of one message
    long packet_attempts = 3;  // tries of one packet
    long block_attempts = 3;  // tries of one TAP block
};

// The values of the pass and the serial-port state the poll timer keeps between passes.
struct PassContext {
    QString carrier_name;  // the carrier being served; empty between passes
    QString sender_name;  // connector.sender with "%LoginName%" replaced, blanks trimmed
    QString sender_address;  // connector.sender_email with "%LoginName%" replaced, not trimmed
    AttemptLimits limits;

    // The serial port in use by the modem senders (1..64; 0 at start), whether it is open and
    // with which settings; the senders open and close it, the poll timer closes it when the
    // configured port changes.
    int port_number = 0;
    bool port_open = false;
    QString port_settings;

    // What the GSM sender learnt of the modem, kept for the engine's life: it refused
    // "AT+CMGF=1" (not sent again), it gave no prompt after "AT+CMGS=" (not waited for again).
    bool gsm_text_mode = false;
    bool gsm_no_prompt = false;

    // Where the senders get their connections and the dispatcher its senders; none: the system's.
    ConnectionFactory* factory = nullptr;
    ConnectionFactory& connections() const { return factory ? *factory : system_connections(); }

    // The database the senders take their queue from and write the outcomes to; none: the
    // engine's open global database.
    platform::db::Database* db = nullptr;
    platform::db::Database& database() const;
};

class Sender {
public:
    virtual ~Sender() = default;
    // Why the carrier cannot be used as it stands (an empty text when it can): a field of the
    // carrier, or a setting, that this protocol puts on the wire and the wire cannot carry. It is
    // asked before run() with no port or connection touched, with the pass's values as run() will
    // get them (the sender address some protocols send from). A call would fail on every pass for
    // the same reason, so the dispatcher places none: it fails the carrier's pending messages. The
    // dispatcher's line names the carrier; the reason names the field.
    virtual QString carrierProblem(const CarrierRow& carrier, const PassContext& pass) const
    {
        Q_UNUSED(carrier);
        Q_UNUSED(pass);
        return {};
    }
    virtual void run(const CarrierRow& carrier, PassContext& pass) = 0;
};

}  // namespace twpdial
