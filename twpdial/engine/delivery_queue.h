#pragma once
// The database side of a delivery run: the carrier's due messages, the recipient of each, and the
// statements that write a message's outcome and the carrier's failure count back. Every sender's
// run goes through this one class, so the queue order, the due test and the outcome rows are the
// same for every protocol.
//
// Each statement runs under the engine's error routine with the sender's procedure name
// ("Procedure: SendTAP"): a failure is reported and the statement run again, or the engine halts.
// A statement does not turn the event loop: it blocks nothing the loop would serve, and the run's
// waits let the pending events run. Carrier and recipient names and every
// other value reach the SQL as bound parameters only.
#include <QDateTime>
#include <QStringList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace platform::db {
class Cursor;
class Database;
class Recordset;
}

namespace twpdial {

struct PassContext;

// A tw_messages row as the queue query reads it. Null texts read as empty texts.
struct QueuedMessage {
    qint64 id = 0;  // tw_message_id
    QString recipient;
    QString pin;
    QString message;
    QString from;
    qint64 retries = 0;
    QDateTime requested;  // invalid when Null

    static QueuedMessage fromRecord(const platform::db::Cursor& rs);
};

// A tw_recipients row. Null texts read as empty texts, Null numbers as 0, Null flags as false.
struct RecipientRow {
    QString name;
    QString full_name;
    QString id;
    QString carrier;
    qint64 maxchars = 0;
    bool alpha = false;
    bool ad_hoc = false;
    bool drop_control = false;
    bool remove_from = false;
    bool send_subject = false;  // tw_SendSubject
    QString extra1;
    QString extra2;

    static RecipientRow fromRecord(const platform::db::Cursor& rs);
};

// A pending message of the carrier, as the carrier-limit path lists them.
struct PendingMessage {
    qint64 id = 0;
    QString recipient;
    QString pin;
    QString message;
    QString from;
};

// The longest text tw_from holds; a longer sender name is stored cut to it.
inline constexpr int kFromFieldSize = 80;

class DeliveryQueue {
public:
    // The queue of the pass's carrier, in the pass's database; procedure: the sender's name, such
    // as "SendTAP".
    DeliveryQueue(const PassContext& pass, const QString& procedure);

    const QString& carrierName() const { return m_carrier; }
    const QString& procedure() const { return m_procedure; }

    // The first due message of the carrier (pending, last try before now minus
    // connector.retry_interval seconds, read afresh), in the order ascending priority (none
    // first), oldest last try, fewest retries, recipient; none when the carrier has no due message.
    std::optional<QueuedMessage> nextDue();

    // The recipient of that short name, or none.
    std::optional<RecipientRow> recipient(const QString& name);

    // nextDue with the message's recipient (none when there is no such recipient), both read
    // from one state of the file: for a run that takes the message up at once.
    struct DueMessage {
        QueuedMessage message;
        std::optional<RecipientRow> recipient;
    };
    std::optional<DueMessage> nextDueWithRecipient();
    // The full name of the recipient of that short name, or none.
    std::optional<QString> recipientFullName(const QString& name);

    // Stamps the engine's sender name into the message's tw_from (cut to the field). The stamp
    // is written by that message's next outcome statement below, in the same statement: a
    // message taken up costs one write. It is not the message's state: a message whose take-up
    // ends without an outcome (the engine killed, the main window gone) is stamped again when it
    // is next taken up.
    void storeSender(qint64 messageId, const QString& senderName);

    // Outcome statements; each writes the message's stamp when one is waiting.
    // markSent's commit survives a kill of the engine the moment it returns; against a power
    // failure it is made durable within kSentMarkSyncMs or at the pass's end (settle_sent_marks).
    void markSent(qint64 messageId);  // sent, no error, retries 0, time sent now
    void markFailed(qint64 messageId);  // sent and error, retries 0, time sent now
    void markAttempt(qint64 messageId, qint64 retries);  // retries := given, last try now
    void setRetries(qint64 messageId, qint64 retries);  // retries only

    // The carrier's failure count.
    void setCarrierRetries(qint64 retries);
    // Every pending message of the carrier, due or not, in queue order.
    std::vector<PendingMessage> pendingMessages();

    // Stores the init string a modem accepted for the carrier.
    void storeInitString(const QString& initString);

    // Outcomes with their result lines (logged as "general", so they reach the file at every
    // level). fallback is the address shown when the message has no pin (the recipient's full
    // name); from is the message's tw_from as stored.
    //   delivered: "SUCCESSFUL" with the text cut to the recipient's maximum; the message is sent
    //              and the carrier's failure count set back to 0.
    //   final:     "FAILED" with the whole text; the message failed.
    //   no recipient: "No recipient record for message. Marking message as bad", then the final
    //              failure with the message's recipient as the fallback.
    void recordDelivered(const QueuedMessage& m, const QString& fallback, const QString& from, qint64 recipientMax);
    void recordFinal(const QueuedMessage& m, const QString& fallback, const QString& from);
    void recordNoRecipient(const QueuedMessage& m);

    // The carrier failure step, with the carrier's count as the run knows it (updated here): below
    // connector.retries the count goes up by one; at the limit every pending message of the
    // carrier fails with its result line and the count goes back to 0.
    // With deferPending, below the limit every pending message of the carrier also gets the last
    // try now, so none is due again before the retry interval. afterFailedLine, when given, runs
    // after each result line of the limit, before that message's row is written.
    void carrierFailureStep(qint64& carrierRetries, bool deferPending = false,
                            const std::function<void()>& afterFailedLine = {});
    // Every pending message of the carrier, due or not, fails with its result line; the
    // carrier's count stays as it is. afterFailedLine as above.
    void failPending(const std::function<void()>& afterFailedLine = {});

    // The setting connector.<name> as a number (0 when absent).
    static qint64 connectorLong(const QString& name);

private:
    // The first row of the query, read by `read`, or none: the statement runs under the error
    // routine and is done with (no statement stays open) before the run yields to pending events.
    template <class Read>
    auto queryOne(const QString& sql, const QVariantList& params, Read read)
        -> std::optional<std::invoke_result_t<Read, const platform::db::Cursor&>>;
    // The same without the error routine, for a caller that runs it under its own.
    template <class Read>
    auto firstRow(const QString& sql, const QVariantList& params, Read read)
        -> std::optional<std::invoke_result_t<Read, const platform::db::Cursor&>>;
    // The last try a due message may have had (the settings are read outside any shared read).
    static QDateTime dueCutoff();
    std::optional<QueuedMessage> readNextDue(const QDateTime& cutoff);
    std::optional<RecipientRow> readRecipient(const QString& name);

    void beforeWrite();
    // The stamp waiting for this message (taken: it goes with the statement), or Null.
    QVariant takeStamp(qint64 messageId);

    const PassContext* m_pass;
    QString m_carrier;
    QString m_procedure;
    std::optional<qint64> m_carrierRetries;  // the carrier's count as this queue last wrote it
    struct Stamp {
        qint64 messageId = 0;
        QString from;
    };
    std::optional<Stamp> m_stamp;  // storeSender's, until the message's outcome writes it
};

// The longest a mark of a sent message waits for the disk: a power failure can send again only
// the messages marked sent in this time before it.
inline constexpr qint64 kSentMarkSyncMs = 1000;

// Waits for the disk to hold every mark of a sent message made so far in the database; the end
// of a pass calls it. Nothing happens when they are all on the disk already.
void settle_sent_marks(platform::db::Database& db);

// The result line of a message: the word, " To:" and the address (the pin when it is not blank,
// else fallback), " Frm:" and the sender only when that is not blank, " Msg:" and the text.
QString result_line(const QString& word, const QString& pin, const QString& fallback, const QString& from,
                    const QString& text);

// Numbers clamped to the range of the Integer fields tw_retries.
qint64 clamp_retries(qint64 n);

}  // namespace twpdial
