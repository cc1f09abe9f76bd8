/*
 * Settles what becomes of a message that was not delivered: a final record in the queue, or a
 * raised retry count that leaves it for a later try.
 */
#include "twpdial/engine/message_end.h"

#include "twpdial/engine/run_report.h"

namespace twpdial {

void endUndelivered(DeliveryQueue& queue, const QueuedMessage& m, const QString& fullName, const QString& from,
                    bool permanent, EndLines lines)
{
    const bool explained = lines == EndLines::Explained;
    // With a limit of 3, failures at 0, 1 and 2 retries are stored as 1, 2 and 3; the next one
    // finds 3 and is final.
    if (permanent || m.retries >= DeliveryQueue::connectorLong(QStringLiteral("retries"))) {
        report::detail(permanent && explained ? QStringLiteral("Permanent failure. Message will not be retried")
                                              : QStringLiteral("Message retry limit reached"));
        queue.recordFinal(m, fullName, from);
        return;
    }
    if (explained)
        report::detail(result_line(QStringLiteral("Failed Attempt"), m.pin, fullName, from, m.message));
    queue.markAttempt(m.id, m.retries + 1);
}

}  // namespace twpdial
