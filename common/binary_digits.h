#pragma once
// Base-2 texts: the stored form of the access passwords is built from them, and the engine writes
// the 12-bit checksum of its paging blocks with them.
#include <QString>

namespace common {

// The low `width` bits of value (rounded to the nearest whole number, halves to even), most
// significant first, always exactly `width` digits: tobinary(5, 8) == "00000101".
// Raises TwError: InvalidArgument for a negative width or value, Overflow for a width above 30 or
// a value above 2147483647.
QString tobinary(double value, int width);

// The value of a text of binary digits, the last digit weighing 1. A digit "2".."9" counts that
// many times its weight; any other character counts 0. The empty text is 0.
// Raises TwError Overflow when the value does not fit a double (more than 1024 digits).
double todecimal(const QString& digits);

}  // namespace common
