/*
 * Every folder question goes through one replaceable function, and closing refreshes the user list
 * while the global database is open.
 */
#include "twp/exchange/ui/exchange_dialog.h"

#include "platform/seams/wait.h"
#include "twp/core/recipient_list.h"
#include "twp/core/twnet_state.h"

#include <QApplication>
#include <QFileDialog>

namespace exchange {

namespace {

QString askWithDialog(QWidget* parent, const QString& start, const QString& title)
{
    return QFileDialog::getExistingDirectory(parent, title, start);
}

// A function-local static is built on first use, so a replacement set early cannot run before it
// exists.
ExchangeDialog::FolderAsker& asker()
{
    static ExchangeDialog::FolderAsker a = askWithDialog;
    return a;
}

}  // namespace

void ExchangeDialog::set_folder_asker(FolderAsker a) { asker() = a ? std::move(a) : FolderAsker(askWithDialog); }

QString ExchangeDialog::askFolder(const QString& start, const QString& title) { return asker()(this, start, title); }

// QDialog's accept and reject both end here, so Close refreshes the list too.
void ExchangeDialog::done(int result)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    platform::do_events();
    if (core::global_db_open())
        core::show_users();
    QApplication::restoreOverrideCursor();
    DialogFrame::done(result);
}

}  // namespace exchange
