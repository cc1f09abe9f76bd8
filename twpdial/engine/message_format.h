#pragma once
// How a queued message becomes the packets a sender delivers: the recipient's character filter,
// the message template with its macros, the cut to the recipient's maximum, and the split into
// packets of the carrier's maximum, numbered "1of3:" and so on when there are several.
//
// A message that cannot be split safely (an empty text for a numeric pager, a carrier maximum
// with no room for the packet numbers, more packets than a message may have) is not formatted:
// the result carries the reason, and the run fails the message with it.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace twpdial {

struct QueuedMessage;
struct RecipientRow;

// The most packets one message may be split into.
inline constexpr int kMaxPackets = 2001;
// The room the packet number takes in front of a packet ("12of15:").
inline constexpr int kPacketPrefixRoom = 7;
// A tab left in the formatted text becomes this many blanks.
inline constexpr int kTabBlanks = 7;

// Numeric pager: the digits of the text, or "999" when they are fewer than 40 percent of its
// characters; blanks trimmed. None for an empty text (there is no share to take).
std::optional<QString> numeric_text(const QString& text);

// Alphanumeric pager: every character above code 127 becomes "~".
QString high_characters_to_tilde(const QString& text);

// The template file for a recipient: the first existing of <recipient>.mtp, <carrier>.mtp and
// global.mtp in the folder (another extension, such as ".stp" for subjects, the same way) (names compared without regard to case); an empty text when none
// exists. A name that cannot be a file name in the folder (it holds a "/") is passed over.
QString template_file(const QString& folder, const QString& recipientName, const QString& carrierName,
                      const QString& extension = QStringLiteral(".mtp"));

// True for a character that must stay together with the character after it (the lead of a
// protocol's escape pair); a cut never falls between the two.
using KeepsWithNext = std::function<bool(QChar)>;

struct MacroValues {
    QString subject;
    QString message;
    QString sender;
    QString recipient;
    QString pin;
    QString fullName;
    QString comment1;
    QString comment2;
    QDateTime now;
    QDateTime requested;  // invalid: the requested macros become empty texts
};

// Every macro replaced, case-sensitively, in the order %Subject%, %Message%, %Sender%,
// %Recipient%, %Pin%, %FullName%, %Comment1%, %Comment2%, %Date%, %Time%, %RequestedDate%,
// %RequestedTime%, %MilitaryTime%, %RequestedMilitaryTime%, %TimeZone%, %ShortTimeZone%.
QString expand_macros(QString text, const MacroValues& v);

// The macro values of a queued message to a recipient: the sender's name of the pass, the
// recipient's names and comments, the pager id (or address) the message goes to, its requested
// time, and now. The subject and the message text are the sender's to set.
MacroValues message_macros(const QueuedMessage& m, const RecipientRow& r, const QString& senderName,
                           const QString& pin);

// While one lives (a delivery pass), template_file lists the folder once and recipient_template
// reads each template file once: a template added or changed meanwhile counts from the next pass.
class TemplatesForPass {
public:
    TemplatesForPass();
    ~TemplatesForPass();
    TemplatesForPass(const TemplatesForPass&) = delete;
    TemplatesForPass& operator=(const TemplatesForPass&) = delete;
};

// The recipient's template of that extension in the folder (template_file), or `fallback` when
// there is none or it holds nothing but blanks.
QString recipient_template(const QString& folder, const RecipientRow& r, const QString& fallback,
                           const QString& extension = QStringLiteral(".mtp"));

// The layout step every sender shares: the recipient's message template (without one, the text
// alone for a recipient whose sender's name is left off, else "%Sender%:%Message%"), its macros
// filled, a tab as kTabBlanks blanks, cut to the recipient's maximum.
QString lay_out_message(const QString& folder, const RecipientRow& r, const MacroValues& v,
                        const KeepsWithNext& keeps = {});

// "05:04 PM": hours and minutes on the 12-hour clock, two digits each.
QString twelve_hour_time(const QTime& t);

// The first `maximum` characters of text, one fewer when that would separate an escape pair.
QString cut_to(const QString& text, qint64 maximum, const KeepsWithNext& keeps = {});

// The packets of a text for a carrier maximum, with their numbers in front when there are more
// than one. None, with *problem set, when the text cannot be split safely.
std::optional<QStringList> split_packets(const QString& text, qint64 carrierMaximum, QString* problem,
                                         const KeepsWithNext& keeps = {});

}  // namespace twpdial
