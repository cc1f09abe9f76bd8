#pragma once
#include <QString>

namespace core {

// Queues a command-line message "recipient sender text" (split at the first two blanks) as one
// unscheduled row for a recipient or group of the directory. True when the row was written.
// It never creates a database: without a global database file it answers False.
bool SendPage(const QString& commandLine);

struct CommandLineMessage {
    QString recipient;
    QString sender;
    QString text;
};
// The split itself; false when the text lacks two usable blanks.
bool split_command_line_message(const QString& commandLine, CommandLineMessage& out);

}  // namespace core
