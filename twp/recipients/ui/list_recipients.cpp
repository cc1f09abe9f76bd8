/*
 * Sets up the shared directory picker for the rows of tw_recipients that are not groups and
 * supplies what is particular to recipients. The base class gets the query and sort order once, at
 * construction; edit() and remove() then act on a short name it passes in. Outside edit mode,
 * done() refreshes the data that depends on the directory before the dialog ends.
 */
#include "twp/recipients/ui/list_recipients.h"

#include "platform/seams/wait.h"
#include "twp/carriers/directory_delete.h"
#include "twp/core/integration.h"
#include "twp/core/recipient_list.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/recipients/ui/frm_add_recipient.h"

#include <QApplication>
#include <memory>

namespace recipients {

namespace {

carriers::PickerKind recipientKind()
{
    core::TableQuery q;
    q.columns = {{QStringLiteral("Short Name"), QStringLiteral("tw_name"), core::SortKind::Text, false, {}},
                 {QStringLiteral("Full Name"), QStringLiteral("tw_full_name"), core::SortKind::Text, false, {}}};
    q.from = QStringLiteral("tw_recipients");
    q.where = QStringLiteral("tw_group = False");
    q.procedure = QStringLiteral("Procedure: list_Recipients activate");
    // The sort entries are positions in q.columns: full name (1) decides, and short name (0) only
    // orders equal full names.
    return {QStringLiteral("Recipient"),
            QStringLiteral("lstRecipients"),
            q,
            {{1, Qt::AscendingOrder, core::SortKind::Text}, {0, Qt::AscendingOrder, core::SortKind::Text}}};
}

}  // namespace

list_recipients::list_recipients(platform::db::Database& db, bool editMode, QWidget* parent)
    : carriers::DirectoryPicker(db, editMode, recipientKind(), parent), lstRecipients(list())
{
    setObjectName(QStringLiteral("list_recipients"));
}

list_recipients::list_recipients(const core::WindowContext& context)
    : list_recipients(core::global_db(), context.params.job == core::WindowParams::Job::Edit, context.owner)
{
}

void list_recipients::edit(const QString& name)
{
    // Owned here, so the editor is deleted when edit() returns; openEdit may give none, and then
    // nothing is shown.
    std::unique_ptr<recipients::frmAddRecipient> editor(recipients::frmAddRecipient::openEdit(db(), name, this));
    if (editor)
        editor->exec();
}

carriers::Outcome list_recipients::remove(const QString& name) { return carriers::deleteRecipient(db(), name); }

void list_recipients::done(int result)
{
    // In edit mode the recipient editor rebuilds the lists itself when it closes.
    if (!editMode()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Lets the wait cursor appear before the rebuild keeps this thread busy.
        platform::do_events();
        core::refresh_users();
        core::export_recipient_names();
        QApplication::restoreOverrideCursor();
        platform::do_events();
    }
    carriers::DirectoryPicker::done(result);
}

}  // namespace recipients
