#pragma once
#include <QString>

namespace stampview {

// A file-dialog filter written as "text|patterns|text|patterns..." (patterns separated by ";")
// in the form Qt's file dialog takes: one "text (patterns)" entry per pair, joined by ";;".
// "*.*" means every file there, so it becomes "*" here, where programs have no extension.
QString qt_file_filter(const QString& filter);

}  // namespace stampview
