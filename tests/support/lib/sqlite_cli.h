#pragma once
// Rows read and fixtures written by Debian's sqlite3 program, never through our own database
// layer, so a fault of the layer cannot hide itself in both the fixture and the check. Each run
// waits for a lock another program holds on the file (up to 20 s), as the programs do.
#include <QString>
#include <QStringList>

namespace twtest {

// One statement's rows as sqlite3 prints them: "|" between columns, a Null as an empty text,
// blank lines left out. A statement that fails fails the test.
QStringList sqliteRows(const QString& path, const QString& sql);

// A script given to sqlite3 on its input, which stops at the first error: the output lines, "|"
// between columns, a Null as "<null>", blank lines kept. Any error message fails the test.
QStringList sqliteScript(const QString& path, const QString& script);

}  // namespace twtest
