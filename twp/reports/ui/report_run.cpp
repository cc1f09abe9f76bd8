#include "twp/reports/ui/report_run.h"

#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/busy_window.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/work_progress.h"
#include "twp/reports/ordered_spool.h"
#include "twp/reports/report_build.h"
#include "twp/reports/ui/frm_pp.h"
#include "twp/reports/ui/preview_control.h"

#include <QApplication>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <malloc.h>

namespace reports {

PrinterChooser& printer_chooser()
{
    static PrinterChooser chooser = [](QPrinter& printer, QWidget* parent) {
        // The choice stays with this printer object: the system's default printer is not changed.
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        return dialog.exec() == QDialog::Accepted;
    };
    return chooser;
}

SaveFileChooser& save_file_chooser()
{
    static SaveFileChooser chooser = [](QWidget* parent, const QString& proposal) {
        QFileDialog dialog(parent, QStringLiteral("Save Report To"), proposal, QStringLiteral("Text File (*.txt)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.selectFile(proposal);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    return chooser;
}

PreviewShown& preview_shown()
{
    static PreviewShown shown;
    return shown;
}

namespace {

// The dialog disabled and the hourglass shown for the length of a build.
class BusyGuard {
public:
    explicit BusyGuard(QWidget* dialog) : m_disabled(dialog)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        platform::do_events();
    }
    ~BusyGuard() { QApplication::restoreOverrideCursor(); }

private:
    core::DisabledWindow m_disabled;
};

// A connection of the report's own: its long reads hold a snapshot of the file while the main
// window's heartbeat goes on writing on the program's connection.
std::unique_ptr<platform::db::Database> read_connection(platform::db::Database& db)
{
    try {
        return platform::db::Database::open(db.path(), core::state().db_password);
    } catch (const platform::db::DbError&) {
        return nullptr;
    }
}

// While it lives, a spool's connection (and its private database with it) is let go aside: the
// connection is the spool's alone.
class SpoolReleasedAside {
public:
    SpoolReleasedAside() : m_before(spool_release())
    {
        spool_release() = [](const std::function<void()>& detach) { core::run_aside(detach); };
    }
    ~SpoolReleasedAside() { spool_release() = m_before; }
    SpoolReleasedAside(const SpoolReleasedAside&) = delete;
    SpoolReleasedAside& operator=(const SpoolReleasedAside&) = delete;

private:
    SpoolRelease m_before;
};

// Builds the report; false when the user stopped it (its output is then not used). A report that
// reads a long period a slice at a time shows its progress, with Stop, once it takes a while,
// counted from `appliedMs` (the seam clock's monotonic time the user's Apply began the build).
template <class Run>
bool build_trapped(QWidget* dialog, platform::db::Database& db, const ReportOptions& opt, qint64 appliedMs, Run&& run)
{
    std::unique_ptr<platform::db::Database> own = read_connection(db);
    platform::db::Database& rdb = own ? *own : db;
    core::WorkProgress progress(dialog, QStringLiteral("Building the report..."), appliedMs);
    Pacer pace([] { platform::do_events(); }, std::ref(progress));
    const SpoolReleasedAside aside;
    // A lock or busy error runs the whole build again, from an empty output.
    platform::trapped(build_procedure(opt.report_type), [&] { run(rdb, pace); });
    return !pace.stopped();
}

// A report file of millions of rows takes the disk a while to hold (a second and more for a few
// hundred megabytes): a large one is put in place on a thread of its own while a window says so
// and the program goes on answering. A small one is mostly done before a window could show, but a
// disk busy with other work can still hold it a good part of a second: it too is put in place on
// a thread of its own, without a window.
constexpr qint64 kSavedAsideBytes = qint64(8) << 20;

void commit_file(QWidget* dialog, ReportFile& file)
{
    if (file.size() < kSavedAsideBytes) {
        core::run_aside([&file] { file.commit(); });
        return;
    }
    core::run_showing(dialog, dialog ? dialog->window()->windowTitle() : QString(),
                      QStringLiteral("Saving the report..."), [&file] { file.commit(); });
}

void file_failed(const ReportFileError& e)
{
    platform::msgbox(QStringLiteral("The report could not be written to %1: %2").arg(e.path, e.reason),
                     platform::Buttons::Ok, QStringLiteral("File Not Saved"), platform::Icon::Warning);
}

}  // namespace

bool ReportRunner::apply(QWidget* dialog, QWidget* owner, const ReportOptions& opt, bool preview)
{
    if (opt.to_file) {
        bool written = false;
        {
            const qint64 applied = platform::clock().monotonicMs();
            BusyGuard busy(dialog);
            try {
                ReportFile file(opt.path);
                bool first = true;
                const bool built = build_trapped(dialog, m_db, opt, applied,
                                                 [&](platform::db::Database& rdb, Pacer& pace) {
                                                     if (!first)
                                                         file.restart();
                                                     first = false;
                                                     ReportOutput out(file);
                                                     BuildContext ctx{rdb, opt, out, pace};
                                                     build_report(ctx);
                                                 });
                if (!built) {
                    // Stopped: a file already there stays as it was; the part written goes.
                    core::run_aside([&file] { file.discard(); });
                    return false;
                }
                commit_file(dialog, file);
                written = true;
            } catch (const ReportFileError& e) {
                file_failed(e);
            }
        }
        if (written)
            platform::msgbox(QStringLiteral("The file has been written"), platform::Buttons::Ok,
                             QStringLiteral("File Saved"));
        return written;
    }

    if (!printer_chooser()(m_printer, dialog))
        return false;
    PreviewControl control(m_printer);
    {
        const qint64 applied = platform::clock().monotonicMs();  // after the printer's choice
        BusyGuard busy(dialog);
        const bool built = build_trapped(dialog, m_db, opt, applied, [&](platform::db::Database& rdb, Pacer& pace) {
            control.ClearAll();
            control.setPrinter(printer_setup(m_printer));
            ReportOutput out(control);
            BuildContext ctx{rdb, opt, out, pace};
            build_report(ctx);
        });
        if (!built) {
            control.ClearAll();
            return false;
        }
        if (!preview)
            control.Preview(1);
    }
    if (preview) {
        // The options stay unchangeable while the report window is open.
        core::DisabledWindow disabled(dialog);
        frmPP window(control, owner);
        if (preview_shown())
            preview_shown()(&window);
        window.exec();
        control.ClearAll();
        // The report's rows, let go, go back to the system rather than staying with the program.
        malloc_trim(0);
        return true;
    }
    {
        // A long report is drawn a page at a time, with its progress and Stop.
        core::WorkProgress progress(dialog, QStringLiteral("Printing the report..."));
        control.setTick(std::ref(progress));
        control.PrintDoc(1, control.Pages());
        control.setTick({});
    }
    const bool stopped = control.lastPrintStopped();
    const bool failed = control.lastPrintFailed();
    // The report's rows, let go, go back to the system rather than staying with the program.
    control.ClearAll();
    malloc_trim(0);
    if (stopped)
        return false;
    if (failed) {
        control.tellFailure();
        return false;
    }
    platform::msgbox(QStringLiteral("The report has been sent to the printer"), platform::Buttons::Ok,
                     QStringLiteral("Report Printed"));
    return true;
}

}  // namespace reports
