#pragma once
// The five steps that bring a global database of an older layout to layout 502, each on open
// databases handed in and each in one transaction per file: a step either completes, its layout
// number written last inside the transaction, or raises with every file it touched as it was.
//
//   300 -> 301  recipients' two extra fields and their labels
//   301 -> 302  carriers' password field rebuilt as Text(80)
//   302 -> 500  carriers, recipients and messages reshaped, the settings row turned into
//               (category, name, value) rows, presets and counter tables
//   500 -> 501  priorities and their indexes, the pulse flag gone
//   501 -> 502  each preset's recipient and text exchanged
#include "twp/upgrade/older_options.h"
#include "twp/upgrade/preset_file.h"

#include <QString>
#include <functional>

namespace platform::db {
class Database;
}
namespace core {
class SettingsStore;
}

namespace upgrade {

void convert300to301(platform::db::Database& global);
void convert301to302(platform::db::Database& global);

// What the step 302 -> 500 takes from outside the database.
struct OlderSources {
    OlderOptions options;
    std::vector<PresetEntry> presets;  // the older preset file's records
    bool modemDebugMarker = false;  // modem.dbg lies in the program folder
};
void convert302to500(platform::db::Database& global, const OlderSources& sources);

// Both end by writing the whole settings store (loaded from both databases) back with the new
// database.version. `user` may be null when there is no user database.
void convert500to501(platform::db::Database& global, platform::db::Database* user, core::SettingsStore& store);
// exchangeGlobal false leaves the global presets as they are (written in their 502 places by the
// step 302 -> 500 of the same start). The user database commits first; should the global one then
// fail, the user database is put back as it was. betweenCommits is a test's hook there.
void convert501to502(platform::db::Database& global, platform::db::Database* user, core::SettingsStore& store,
                     bool exchangeGlobal, const std::function<void()>& betweenCommits = {});

}  // namespace upgrade
