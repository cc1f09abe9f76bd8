#pragma once
// Reading setting values. Both programs keep their settings as (category, name) -> value, where a
// value is Null (an invalid QVariant), a text, a whole or fractional number or a truth value; these
// pure functions turn such a value into what callers read. The main program's store and the
// engine's read-only lookup both answer through them, so the two programs read a stored text the
// same way.
//
// Two ways of reading a number:
//  - lenient (the long getter): blanks, tabs and line feeds anywhere are ignored, and the number
//    is whatever leading part of the text forms one ("15 seconds" is 15, "abc" is 0);
//  - strict (the flag getter): the text must be a number, blanks around it allowed ("15 seconds"
//    is a type-mismatch error).
// Both round to the nearest whole number with halves going to the even neighbour and raise an
// overflow error outside the signed 32-bit range.
#include <QString>
#include <QVariant>
#include <cstdint>

namespace common {

// Run-time error numbers raised here (the others are in platform/seams/tw_error.h).
constexpr int kTypeMismatch = 13;

// Null becomes the empty text; any other value (also a database field's) is answered as it is.
QVariant null_to_empty(const QVariant& value);

// The text a value is stored as: the text itself, a number in plain decimal digits with "." as
// the decimal separator and a leading "-" when negative, "-1" for true and "0" for false; Null
// gives the empty text.
QString setting_text_form(const QVariant& value);

// The lenient number reading; a text that starts with no number gives 0.
double read_number_lenient(const QString& text);
// The strict number reading; false when the text is not a number.
bool read_number_strict(const QString& text, double* out);
// Nearest whole number, halves to even; overflow error (platform::err::Overflow) outside 32 bits.
std::int32_t round_to_long(double value);

// Each backslash followed by at least three characters stands for one character: the three are
// read leniently as its code (0..255) in the single-byte code page (platform/text/ansi_text.h). An inserted backslash is not decoded again.
// A code outside 0..255 raises an invalid-argument error.
QString decode_escapes(const QString& text);

// The typed getters over one value (Null included).
QString setting_value_text(const QVariant& value);  // "" for Null, else decoded text form
std::int32_t setting_value_long(const QVariant& value);  // 0 for Null, else lenient
std::int32_t setting_value_flag(const QVariant& value);  // 0 for Null or "", else strict

}  // namespace common
