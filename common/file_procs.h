#pragma once
// File procedures both programs share. Each absorbs a failure of the file system into a False
// result; a caller that needs the reason tests again or shows its own message.
#include <QString>

namespace common {

bool isfile(const QString& path);  // the path exists (a folder counts too)
bool isdir(const QString& path);  // the path exists and is a folder
// Creates one folder; True when it exists afterwards. A text longer than two characters loses one
// trailing separator first (in the caller's text too). An existing folder gives False.
bool makedir(QString& path);
bool cankill(const QString& path);  // deletes a file; False when it was missing or not deletable
// Copies source over target when source exists; True when target exists afterwards. The copy has
// the mode of a new file in the target's folder.
bool cancopy(const QString& source, const QString& target);
// Renames source onto target (replacing it) when source exists; True when target exists afterwards.
bool canmove(const QString& source, const QString& target);

// Waits that keep events flowing (see platform/seams/wait.h).
void sleep_ms(long ms);
void wait_seconds(float seconds);

}  // namespace common
