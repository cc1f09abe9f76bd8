#pragma once
// Values made safe for SQL text of the classic desktop-database dialect, which the database layer
// translates. Used wherever a statement is built as text: the quoted text sits between the
// apostrophes the caller writes, the date literal stands on its own.
#include <QString>
#include <QVariant>

namespace common {

// The text with each double quote, apostrophe and bar replaced by a piece that closes the literal,
// joins the character by its code and reopens the literal (O'Brien -> O' & Chr(39) & 'Brien).
// Only valid inside a literal the caller opens and closes with apostrophes.
QString sql_quote(const QString& text);

// A date literal "#m/d/yyyy h:m:s#" (month first, no leading zeros, hour 0..23) of a date, a date
// and time, a time (on 12/30/1899) or a text that reads as one; a null QString for anything else.
QString jet_date(const QVariant& value);

}  // namespace common
