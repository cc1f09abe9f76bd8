#pragma once
// Text rules the network senders share.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace twpdial {

struct QueuedMessage;
struct RecipientRow;

// A numeric pager's text: every character but the digits and "-" becomes a blank, runs of blanks
// fold to one, the text is trimmed; when what is left is less than 40 percent of the original
// length it becomes "999". None for an empty text (there is no share to take).
std::optional<QString> paging_numeric_text(const QString& text);

// The packets of a message to a pager gateway (SNPP, WCTP): for a numeric pager its digits
// (paging_numeric_text), for an alphanumeric one without its control characters when the
// recipient asks so, else the text as `plain` makes it; laid out in the recipient's template and
// split by the carrier's maximum. pagerId: the message's pin for an ad-hoc recipient, else the
// recipient's id. Returns the problem that fails the message for good, or an empty text. Logs
// nothing: a run may look at a message before it takes it up.
QString pager_packets(const QueuedMessage& m, const RecipientRow& r, const QString& senderName, qint64 carrierMax,
                      const std::function<QString(QString)>& plain, QStringList& packets, QString& pagerId);

// The line that tells how a message was split: "Message contained in single packet" or
// "Message broken into N packets".
void log_packet_split(const QStringList& packets);

// The two result lines for a machine without a usable network.
void log_no_network();

}  // namespace twpdial
