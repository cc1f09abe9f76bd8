#pragma once
// The rows a new database starts with, as data: the settings rows (category, name, value) in order
// of insertion, the preset rows and the unique counter's seed.
#include <QString>
#include <vector>

namespace schema {

struct SettingRow {
    QString category;
    QString name;
    QString value;
};

struct PresetRow {
    int index;
    QString description;
    QString recipient;
    QString message;
};

// Everything creation writes after the tables exist.
struct DefaultRows {
    std::vector<SettingRow> settings;
    std::vector<PresetRow> presets;
    bool counter = false;  // write the one `tw_counters` row
    qint64 counterSeed = 1;  // its `tw_unique`
};

// A new global database: the counter at 1, presets 1..100 (1..5 captioned "Prog 1".."Prog 5"),
// and the 81 default settings.
const DefaultRows& globalDefaultRows();

// A new user database: 100 empty presets and the nine placement rows of the main window and the
// activity monitor.
const DefaultRows& userDefaultRows();

}  // namespace schema
