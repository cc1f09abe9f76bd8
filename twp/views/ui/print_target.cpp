#include "twp/views/ui/print_target.h"

#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/ui/busy_window.h"
#include "twp/core/ui/painting_end.h"
#include "twp/views/printed_lines.h"

#include <QFont>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>

namespace views {

namespace {

PrinterChooser& chooser()
{
    static PrinterChooser c;
    return c;
}

}  // namespace

void set_printer_chooser(PrinterChooser c) { chooser() = std::move(c); }

std::unique_ptr<QPagedPaintDevice> choose_printer(QWidget* parent)
{
    if (chooser())
        return chooser()(parent);
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

LinePrinter::LinePrinter(QPagedPaintDevice& chosen, const QString& family, int points) : m_file(chosen)
{
    // A file the printer prints to is had first, or the print refused, named, before a page is drawn.
    if (!m_file.open()) {
        m_finished = m_refused = true;
        platform::msgbox(QStringLiteral("The document could not be printed: %1").arg(m_file.errorString()),
                         platform::Buttons::Ok, QStringLiteral("Print"), platform::Icon::Warning);
        return;
    }
    QPagedPaintDevice& device = m_file.device();
    // Half an inch (720 twips, 36 points) all round; the painter's origin is the margins' corner.
    device.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
    if (!m_painter.begin(&device))
        return;
    QFont font(family, points);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    m_painter.setFont(font);
    const QFontMetrics metrics = m_painter.fontMetrics();
    m_line_height = std::max(1, metrics.lineSpacing());
    m_ascent = metrics.ascent();
    // Every character is as wide as any other in a fixed-pitch font.
    m_columns = std::max(1, device.width() / std::max(1, metrics.horizontalAdvance(QLatin1Char('M'))));
    m_lines_per_page = std::max(1, device.height() / m_line_height);
    m_pages = 1;
}

LinePrinter::~LinePrinter()
{
    if (m_painter.isActive())
        m_painter.end();
}

void LinePrinter::add(const QString& line)
{
    if (!m_painter.isActive())
        return;
    for (const QString& piece : printed_lines(line, m_columns)) {
        if (m_row == m_lines_per_page) {
            m_file.device().newPage();
            ++m_pages;
            m_row = 0;
        }
        m_painter.drawText(0, m_row * m_line_height + m_ascent, piece);
        ++m_row;
    }
}

bool LinePrinter::finish()
{
    if (m_finished)
        return !m_refused;
    m_finished = true;
    const bool began = m_painter.isActive();
    bool ended = false;
    if (began) {
        // The end of a long history's print is a step of its own (the file's index of every page,
        // the job handed to the print system, the file made safe on the disk): the windows answer
        // meanwhile, user input held back until it is done.
        const platform::UserInputHold hold;
        ended = core::end_painting(m_painter, [] { platform::do_events(); });
        if (ended) {
            bool committed = false;
            core::run_aside([this, &committed] { committed = m_file.commit(); });
            ended = committed;
        }
    }
    const auto* printer = dynamic_cast<const QPrinter*>(&m_file.device());
    if (!ended || (printer && printer->printerState() == QPrinter::Error)) {
        const QString why = m_file.errorString();
        platform::msgbox(why.isEmpty() ? QStringLiteral("The document could not be printed.")
                                       : QStringLiteral("The document could not be printed: %1").arg(why),
                         platform::Buttons::Ok, QStringLiteral("Print"), platform::Icon::Warning);
        return false;
    }
    return true;
}

void LinePrinter::abort()
{
    if (m_finished)
        return;
    m_finished = true;
    if (auto* printer = dynamic_cast<QPrinter*>(&m_file.device()))
        printer->abort();
    if (m_painter.isActive())
        m_painter.end();
    m_file.cancel();
}

}  // namespace views
