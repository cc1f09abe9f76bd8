#pragma once
// The 100 preset messages in memory and their table tw_presets, kept in the user database while
// the flag level.user_presets is set and in the global database otherwise.
//
// Row i of the table holds preset i (1..100; 1..5 are the quick buttons): column 0 the number as
// text (a blank, then the digits), 1 the description, 2 the message, 3 the recipient's short name.
// Rows 0 and 101 hold no preset; only a stored row numbered 0 or 101 lands there.
//
// A user's own presets: the first load with the flag set copies the global presets into the user
// database. That the user's set exists is recorded by a hidden row in the user's tw_presets whose
// tw_index is kUserPresetsMarker (no window and no load ever shows a negative number), written in
// the same transaction as the presets. So a user who clears the description of preset 1 keeps
// their presets; only a set without the marker and with an empty first description (a user
// database nobody set up) is filled from the global presets. A user database from before the
// marker whose first description is not empty gets the marker at its next load.
#include "twp/core/open_databases.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace core {

using PresetRow = std::array<QString, 4>;
using PresetTable = std::array<PresetRow, 102>;

constexpr int kPresetCount = 100;
constexpr int kUserPresetsMarker = -1;

// What a save wrote.
struct PresetSave {
    bool written = false;  // the presets reached the database (less the refused ones)
    std::vector<int> refused;  // numbers whose row the database refused (a text longer than its field)
};

// Fills the table from the chosen database; numbers the database does not hold keep their rows.
// When the global query cannot run at all the table is left as it was. Answers the copy of the
// global presets into the user database when this load made one.
std::optional<PresetSave> load_presets(PresetTable& table, bool userPresets, const OpenDatabases& dbs);

// Writes descriptions, messages and recipients of presets 1..100 over the rows of the same number
// (a number without a row is not stored; no row is added), in one transaction. Nothing is
// written without the chosen database.
PresetSave save_presets(const PresetTable& table, bool userPresets, const OpenDatabases& dbs);

// The program-wide table, and the two procedures on it with the flag from the settings store, on
// the program's databases (with_databases). A save that could not write, or wrote only some of
// the presets, says so in a message; the answer is whether every preset was written.
PresetTable& preset_table();
void load_presets();
bool save_presets();

}  // namespace core
