#pragma once
// What Apply of a report options dialog does once its options passed its checks: writes the report
// text file, or lets the user pick a printer and then previews or prints the report. The calling
// dialog is disabled and the hourglass shows while the report is built, and both come back on
// every path; a report that reads its period a slice at a time shows its progress once it takes a
// while, with Stop, which ends it without output. The printer and file choosers are replaceable
// (tests script them).
#include "twp/reports/report_options.h"

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace platform::db {
class Database;
}

namespace reports {

// The printer dialog over `parent` on `printer`; true when the user chose (Print), false on Cancel.
using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
// The save-file dialog, proposing `proposal`; the chosen path, or empty on Cancel.
using SaveFileChooser = std::function<QString(QWidget* parent, const QString& proposal)>;

PrinterChooser& printer_chooser();
SaveFileChooser& save_file_chooser();

// The report window is shown by this, for a preview; tests may look at it (and close it).
using PreviewShown = std::function<void(QWidget* window)>;
PreviewShown& preview_shown();

class ReportRunner {
public:
    ReportRunner(platform::db::Database& db, QPrinter& printer) : m_db(db), m_printer(printer) {}

    // File or print output for the options, from `dialog` (which stays open), with the report
    // window owned by `owner`. Returns false when nothing was output (Cancel, Stop, a file that
    // could not be written; the messages are shown).
    bool apply(QWidget* dialog, QWidget* owner, const ReportOptions& opt, bool preview);

private:
    platform::db::Database& m_db;
    QPrinter& m_printer;
};

}  // namespace reports
