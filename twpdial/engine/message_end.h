#pragma once
// How a sender ends a message it did not deliver: a final failure, or another try after the
// retry interval. Every sender writes that end through here, so the retry limit is counted the
// same way for every protocol.
#include "twpdial/engine/delivery_queue.h"

#include <QString>

namespace twpdial {

// The lines a message's end writes. The network and fax senders say why: "Permanent failure.
// Message will not be retried" for a permanent refusal and a "Failed Attempt" line before a retry.
// The modem delivery run logs "Message retry limit reached" for every final failure and retries
// without a line.
enum class EndLines { Explained, Terse };

// Ends the message: final (the "FAILED" line, the row failed) when the carrier refused it for good
// (`permanent`) or its retries, as the queue read them, have reached connector.retries; otherwise
// its retries go up by one and its last try is now. fullName is the address shown when the
// message has no pin, from the sender as stored.
void endUndelivered(DeliveryQueue& queue, const QueuedMessage& m, const QString& fullName, const QString& from,
                    bool permanent, EndLines lines = EndLines::Explained);

// Whether a run that delivered nothing counts against its carrier. A message refused for a value
// of its own (its pager ID or address, its recipient's code, a text its pager cannot take) before
// anything of it went out is that message's failure alone: a run that came to nothing else never
// tried the carrier, and counting it would take a carrier that works to its limit and fail its
// good messages with it.
class CarrierTry {
public:
    void refusedHere() { m_refusedHere = true; }
    // Anything else: a connection or a request made, a message without a recipient.
    void tried() { m_tried = true; }
    bool counts() const { return m_tried || !m_refusedHere; }

private:
    bool m_refusedHere = false;
    bool m_tried = false;
};

}  // namespace twpdial
