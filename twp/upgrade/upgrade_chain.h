#pragma once
// The upgrade chain as the start runs it: the five steps behind the start's hooks, each with the
// program's databases, the backups taken before the first step and the fatal box of a failing
// step. A step that fails leaves every file as it was, shows "Error #..." titled with the step's
// name and the backup's place, and ends the program, so the next start runs the step again.
#include <QString>
#include <QStringList>

namespace upgrade {

// Fills core::upgrade_steps() with the steps below.
void install_upgrade_steps();

// The name of the copy taken of `databasePath` before the chain of a start changes it.
QString backup_path(const QString& databasePath, int layout);

// The text of the fatal box: "Error #", the number (a blank before one that is not negative), two
// blanks, the description, then where the copies from before the upgrade lie.
QString fatal_text(int number, const QString& description, const QStringList& backups);

}  // namespace upgrade
