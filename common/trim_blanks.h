#pragma once
// Blanks cut from both ends of a text, as both programs read stored texts: only the blank itself,
// so tabs and line ends stay.
#include <QString>

namespace common {

QString trim_blanks(const QString& text);

}  // namespace common
