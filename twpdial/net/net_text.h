#pragma once
// Text rules the network senders share.
#include <QString>
#include <optional>

namespace twpdial {

// A numeric pager's text: every character but the digits and "-" becomes a blank, runs of blanks
// fold to one, the text is trimmed; when what is left is less than 40 percent of the original
// length it becomes "999". None for an empty text (there is no share to take).
std::optional<QString> paging_numeric_text(const QString& text);

// The two result lines for a machine without a usable network.
void log_no_network();

}  // namespace twpdial
