#pragma once
// Which files of a folder the viewer lists, in which order, and when each was last changed.
//
// The listing takes three kinds in turn, each in name order: programs ("*.exe", and here also any
// regular file with an execute bit that is not a library), libraries ("*.dll", and the shared
// objects "*.so" and "*.so.N") and controls ("*.ocx"). Folders and hidden files are never listed.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace stampview {

// The names (without folder) of the files to list.
QStringList program_files(const QString& folder);

// The file's last-write time in local time; invalid when it cannot be read.
QDateTime GetModifiedDate(const QString& file);

// The Modified column's text of a time; empty for an invalid one.
QString modified_text(const QDateTime& when);

}  // namespace stampview
