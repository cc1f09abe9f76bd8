#pragma once
// Cutting a text at the first occurrence of a delimiter (exact, case-sensitive): the one rule
// behind the delimiter procedures of both programs.
#include <QString>

namespace common {

// The text before the delimiter; `dflt` when it is absent or starts the text.
QString before_delimiter(const QString& text, const QString& delim, const QString& dflt);

// Everything after the delimiter; `dflt` when it is absent or starts at the text's last
// character (so a one-character delimiter ending the text gives `dflt`, a longer one the empty
// text).
QString after_delimiter(const QString& text, const QString& delim, const QString& dflt);

// 1-based position of the first occurrence, 0 when absent (an empty text holds nothing).
qsizetype delimiter_position(const QString& text, const QString& delim);

}  // namespace common
