#pragma once
// The run both fax senders make for one carrier: start lines, the engine's serial port closed,
// "(auto)" stored as "ATZ", then one fax per due message in queue order (recipient lookup,
// take-up, composition into private work files, the sender's own delivery, the outcome), with the
// main-window test after each. A fax never counts against the carrier: there is no connection
// step, no message limit and no pause between messages; the carrier's count is only reset by a
// delivered message.
#include "twpdial/engine/delivery_queue.h"
#include "twpdial/engine/sender.h"

#include <QString>

namespace twpdial {

class FaxWorkFiles;

class FaxRun {
public:
    FaxRun(const CarrierRow& carrier, PassContext& pass, const QString& procedure, QString protocolLine);
    virtual ~FaxRun() = default;

    void run();

protected:
    enum class Outcome {
        Delivered,
        NotDelivered,
        Stop,  // the run ends here; the message stays as it is
    };

    // The sender's delivery of one composed fax; number is checked, files hold the text.
    virtual Outcome deliver(const QueuedMessage& m, const RecipientRow& r, const QString& number,
                            FaxWorkFiles& files) = 0;
    // After each message, whatever its outcome; faxMade is false after a missing recipient.
    virtual void afterMessage(bool faxMade) { Q_UNUSED(faxMade); }
    // True when the work files include a folder for converted pages.
    virtual bool needsPageFolder() const { return false; }

    void detail(const QString& line);
    void general(const QString& line);
    void status(const QString& text);

    const CarrierRow& m_carrier;
    PassContext& m_pass;
    DeliveryQueue m_queue;
    QString m_init;  // the init string of this run's calls

private:
    // One message; false when the run ends after it.
    bool takeUp(const QueuedMessage& m);
    bool mainWindowExists();

    QString m_protocolLine;
};

}  // namespace twpdial
