/*
 * Builds the whole dialog in its constructor: the controls are laid out at fixed twip positions,
 * then the text is loaded once, so what is shown is a snapshot that does not follow later changes
 * to the message. The caller only has to run it.
 */
#include "twp/views/ui/frm_message_detail.h"

#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_procs.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace views {

namespace {
int px(int twips) { return core::to_pixels(twips); }
}  // namespace

// The main window is the parent when there is one, even if another window asked; source_window is
// the fallback parent and otherwise only guides placement.
frmMessageDetail::frmMessageDetail(DetailSource source, qint64 id, QWidget* source_window)
    : QDialog(core::main_window() ? core::main_window() : source_window)
{
    setObjectName(QStringLiteral("frmMessageDetail"));
    setWindowTitle(QStringLiteral("Message Details"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);
    // Width is margin, text, margin: 120 + 5655 + 120 = 5895 twips. Height is the button's top,
    // its height and a margin: 3120 + 375 + 120 = 3615.
    setFixedSize(px(120 + 5655 + 120), px(3120 + 375 + 120));
    txtDetails = new QPlainTextEdit(this);
    txtDetails->setObjectName(QStringLiteral("txtDetails"));
    txtDetails->setAccessibleName(QStringLiteral("Message Details"));
    txtDetails->setGeometry(px(120), px(120), px(5655), px(2775));
    txtDetails->setReadOnly(true);
    txtDetails->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(px(2520), px(3120), px(975), px(375));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    QString text = load_details(core::global_db(), source, id);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtDetails->setPlainText(text);
    btnClose->setFocus();
    // With no source window, the dialog keeps its default placement.
    if (source_window)
        core::center_on_form(this, source_window);
}

}  // namespace views
