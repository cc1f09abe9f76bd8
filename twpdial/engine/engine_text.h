#pragma once
// Text procedures of the engine that the senders and the log use: the control-character filter,
// delimiter cuts, trimming, the template reader and the hexadecimal wire form of texts.
// Character codes are those of the single-byte code page (platform/text/ansi_text.h).
#include <QString>

namespace twpdial::frmRHSched {

// Keeps characters 32..126. Any other character is dropped; where it follows a visible character
// (33..126) a blank takes its place, so a run after a word becomes one blank and a run after a
// blank or at the start nothing. Blanks at both ends are removed.
QString StripControlCharacters(const QString& DataIn);

// Forward: the text after / before the first `Delimiter`, or `Default` (see common::after_delimiter,
// common::before_delimiter). Backwards: the delimiter is found only where it ends the text; the right
// side is then empty and the left side the text before it.
QString RightOfDelimiter(const QString& DataString, const QString& Delimiter, const QString& Default,
                         bool Backwards = false);
QString LeftOfDelimiter(const QString& DataString, const QString& Delimiter, const QString& Default,
                        bool Backwards = false);

// Removes one apostrophe or double quote at the start, then one at the end (they need not match).
// The argument holds the result too.
QString DeQuote(QString& DataIn);

// Removes characters of code 32 or less or 128 or more from both ends. The argument holds the
// result too.
QString TrimAll(QString& DataIn);

// Largest part of a template file that is read.
constexpr qint64 kTemplateMaxBytes = 5412;

// The content of a template file (a full path), at most its first 5412 bytes; the empty text when
// the file is missing, unreadable or empty. UTF-8 files are read as such, others in the
// single-byte code page.
QString GetTemplate(const QString& TemplateFile);

}  // namespace twpdial::frmRHSched

namespace twpdial::mdlRHSched {

// Two upper-case hexadecimal digits per character code ("Hi" -> "4869"); a character without a
// code goes out as "?" (3F).
QString to_hex_string(const QString& text);

}  // namespace twpdial::mdlRHSched
