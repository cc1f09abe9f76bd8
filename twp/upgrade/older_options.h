#pragma once
// The older version's interface options, read once from the registry when a layout-302 database
// is converted: the key SOFTWARE\Corvane\TidewellPro and its subkey Window, under the current
// user's hive when that key's `Here` says "true", else under the machine's (never a mix).
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>

namespace upgrade {

// A raw value as the registry store hands it: invalid (missing), a QString or a qint32.
using RegistryReader = std::function<QVariant(bool currentUser, const QString& key, const QString& name)>;

struct OlderOptions {
    QString sender;  // as read, blanks kept
    bool spellCheck = false;
    bool clearOnSend = false;
    bool warningPopup = false;
    bool smallFont = false;
    std::int32_t maxMsgLength = 0;
    bool removePresets = false;
    bool removeOptions = false;
    bool removeLogs = false;
    bool removeReports = false;
    bool groupLabelAfter = false;
    bool minimizeToTaskbar = false;
    bool connectionMonitorVisible = false;
    QString presetFile;  // trimmed
};

// The three readings. A flag is set only by the text "true" (blanks and case aside); a number is
// the leading decimal number of the text rounded half to even (a dword value is its own number,
// a number beyond 32 bits is held at the nearest limit); text is the value as it is.
bool read_flag(const QVariant& raw);
std::int32_t read_number(const QVariant& raw);
QString read_text(const QVariant& raw);

OlderOptions read_older_options(const RegistryReader& read);
// The reader over the program's registry store.
RegistryReader registry_store_reader();

}  // namespace upgrade
