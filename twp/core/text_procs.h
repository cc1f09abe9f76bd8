#pragma once
// Small text procedures the windows of the main program share. None keeps state; errors are raised
// as TwError for the caller's trap.
#include <QString>

namespace core {

// The text before / after the first `delim` (case-sensitive), or `dflt` when the delimiter is
// absent, starts the text (before) or is its last character (after). Positions are held as 16-bit
// values: a first occurrence beyond character 32767 raises Overflow.
QString text_before(const QString& text, const QString& delim, const QString& dflt);
QString text_after(const QString& text, const QString& delim, const QString& dflt);

// The text cut or filled with blanks on the right to exactly `width` characters; a negative width
// raises InvalidArgument.
QString pad_to(const QString& text, int width);

// A short name from a full name: lower-case letters, digits, "-" and "_" kept; capitals lowered;
// blank, "(", "," and "." become "_"; everything else dropped; then runs of "-" and of "_" become
// one. "Smith, John (Sales)" -> "smith_john_sales".
QString make_identifier(const QString& text);

// Each character below code 32 becomes a blank; the length never changes.
QString controls_to_spaces(const QString& text);

// The text without its last character; the empty text raises InvalidArgument.
QString strip_last_char(const QString& text);

// "True" or "False".
QString bool_text(bool flag);

// The delivered program never runs under a development environment.
constexpr bool in_ide() { return false; }

}  // namespace core
