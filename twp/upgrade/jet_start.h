#pragma once
// A global database copied over from a Windows installation is a Jet file: at start it is
// converted into this system's form (the original kept beside it as twp.mdb.jet) before it is
// opened, and the upgrade chain then brings its layout up like any other.
#include <QSet>
#include <QString>

namespace upgrade {

// Converts the file at path when it is a Jet file; nothing when it is not. Without the tools, or
// when the conversion fails, a message says why (naming the Debian package) and the program
// ends with the file unchanged.
void convert_jet_database(const QString& path);

// The same for a file copied in from elsewhere at a first start, which the start can do without:
// false, with nothing shown and the file as it was, when it cannot be converted.
bool convert_taken_over_database(const QString& path);

// The fields of the layouts that are auto numbers, as the converter wants them.
QSet<QString> layout_auto_numbers();

}  // namespace upgrade
