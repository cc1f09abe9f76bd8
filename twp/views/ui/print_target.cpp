#include "twp/views/ui/print_target.h"

#include "platform/seams/prompt.h"
#include "twp/mainwin/ui/window_procs.h"

#include <QFont>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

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

bool print_plain_text(QPagedPaintDevice& device, const QString& text, const QString& family, int points)
{
    QTextDocument doc;
    QFont font(family, points);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    doc.setDefaultFont(font);
    doc.setPlainText(text);
    TWNet::print_rich_text(doc, device, 720, 720, 720, 720);
    if (auto* printer = dynamic_cast<QPrinter*>(&device); printer && printer->printerState() == QPrinter::Error) {
        tw::msgbox(QStringLiteral("The document could not be printed."), tw::Buttons::Ok, QStringLiteral("Print"),
                   tw::Icon::Warning);
        return false;
    }
    return true;
}

}  // namespace views
