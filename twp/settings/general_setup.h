#pragma once
// What "General Setup" edits: the sender name and address, the spell check, and the engine's log
// length, archiving, level and purge age. The window shows a GeneralSetup and hands it back;
// apply holds every box to its rule and puts the values into the settings store (the window saves).
#include "twp/settings/field_rules.h"

#include <QStringList>

namespace settings {

extern const TextRule kSenderRule;  // 80 characters
extern const TextRule kLogLengthRule;  // not below 0
extern const TextRule kPurgeRule;  // not below 1

// "Summary", "Detail", "Debug": the levels 0, 1 and 2.
const QStringList& logging_level_entries();
// The entry of a stored level; empty for any other value.
QString logging_level_text(int level);
// The level of the level box's text: its entry's position, -1 when it is none of the entries.
int logging_level_of(const QString& text);

struct GeneralSetup {
    QString sender;  // connector.sender
    QString sender_email;  // connector.sender_email
    bool spell_check = false;  // display.spell_check is -1
    QString log_length;  // logging.length
    bool archive_log = false;  // logging.archive is -1
    QString purge_after;  // database.purge_after
    QString log_level;  // logging.level as its entry

    static GeneralSetup load();
    // Holds the boxes to their rules (the fields keep the held texts), then puts the seven
    // settings; the sender texts without blanks at either end, the numbers as typed.
    void apply();
};

}  // namespace settings
