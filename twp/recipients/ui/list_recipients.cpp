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

namespace carriers {

namespace {

PickerKind recipientKind()
{
    tw::TableQuery q;
    q.columns = {{QStringLiteral("Short Name"), QStringLiteral("tw_name"), tw::SortKind::Text, false, {}},
                 {QStringLiteral("Full Name"), QStringLiteral("tw_full_name"), tw::SortKind::Text, false, {}}};
    q.from = QStringLiteral("tw_recipients");
    q.where = QStringLiteral("tw_group = False");
    q.procedure = QStringLiteral("Procedure: list_Recipients activate");
    return {QStringLiteral("Recipient"), QStringLiteral("lstRecipients"), q,
            {{1, Qt::AscendingOrder, tw::SortKind::Text}, {0, Qt::AscendingOrder, tw::SortKind::Text}}};
}

}  // namespace

list_recipients::list_recipients(twdb::Database& db, bool editMode, QWidget* parent)
    : DirectoryPicker(db, editMode, recipientKind(), parent), lstRecipients(list())
{
    setObjectName(QStringLiteral("list_recipients"));
}

list_recipients::list_recipients(const twui::WindowContext& context)
    : list_recipients(TWNet::global_db(), context.params.job == TWNet::WindowParams::Job::Edit, context.owner)
{
}

void list_recipients::edit(const QString& name)
{
    std::unique_ptr<recipients::frmAddRecipient> editor(recipients::frmAddRecipient::openEdit(db(), name, this));
    if (editor)
        editor->exec();
}

Outcome list_recipients::remove(const QString& name) { return deleteRecipient(db(), name); }

void list_recipients::done(int result)
{
    // In edit mode the recipient editor rebuilds the lists itself when it closes.
    if (!editMode()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        tw::do_events();
        TWNet::refresh_users();
        TWNet::export_recipient_names();
        QApplication::restoreOverrideCursor();
        tw::do_events();
    }
    DirectoryPicker::done(result);
}

}  // namespace carriers
