#pragma once
// The message drop file: a text file in the single-byte code page whose lines end with a carriage
// return and a line feed, a carriage return alone, or a line feed alone (as Linux programs write):
//   line 1     the recipient's short name: lower-cased, cut to 40 characters, every double quote
//              and apostrophe made a comma; not trimmed
//   line 2     the sender, cut to 80 characters; not trimmed
//   line 3...  the message: at most 6000 lines, each followed by CR LF; blanks at both ends of the
//              whole text removed; cut to 6000 characters and trimmed of blanks again
// A file that ends before its third line is incomplete. A file whose text holds a zero character
// is refused whole: the text cannot go on as it is (the database's readers, the wire and the peers
// end a text there), and the rest is never dropped unseen.
#include "twp/core/intake_row.h"

#include <QByteArray>
#include <optional>

namespace intake {

constexpr int kDropRecipientChars = 40;
constexpr int kDropSenderChars = 80;
constexpr int kDropMessageLines = 6000;
constexpr int kDropMessageChars = 6000;

// A message text as the file-borne intakes (drop files, registry messages) keep it: blanks at both
// ends removed, then at most kDropMessageChars characters, trimmed of blanks again.
QString bound_message_text(const QString& text);

// Why a drop file's bytes make no message.
enum class DropFileFault { None, Incomplete, ZeroCharacter };

// The message of a drop file's bytes, or nothing when the file is incomplete or refused (fault,
// when given, says which).
std::optional<core::IntakeMessage> parse_drop_file(const QByteArray& bytes, DropFileFault* fault = nullptr);

}  // namespace intake
