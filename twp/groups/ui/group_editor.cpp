/*
 * Builds the form for a group's own row and runs its two uses, adding and editing. The base
 * constructor lays out the boxes and makes a change in them enable Apply; the derived constructors
 * prepare the boxes and end with settle(), because filling a box by code enables Apply just as
 * typing does. apply() reads the boxes through fields(), hands them to GroupStore inside a
 * DisabledWindow scope, and shows the resulting notice after that scope has ended. Both windows
 * rebuild the main window's lists in done(), whichever way they are closed.
 */
#include "twp/groups/ui/group_editor.h"

#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/integration.h"
#include "twp/core/recipient_list.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/window_factories.h"
#include "twp/groups/group_store.h"
#include "twp/groups/ui/oncall_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace groups {

namespace {

QString setting_text(const char* name)
{
    return core::get_setting_text(QStringLiteral("display"), QLatin1String(name));
}

void tell(const Notice& n) { platform::msgbox(n.text, platform::Buttons::Ok, n.title); }

// The hourglass while the main window's lists (and the registry's group names) are rebuilt.
void refresh_directory(bool group_names)
{
    // Qt keeps override cursors on a stack, so this call and the restore below must stay paired; a
    // return between them would leave the hourglass on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    core::show_users();
    if (group_names)
        core::export_group_names();
    QApplication::restoreOverrideCursor();
}

}  // namespace

GroupEditor::GroupEditor(platform::db::Database& db, const QString& caption, QWidget* parent)
    : DialogFrame(parent, caption), m_db(db)
{
    ffull_name = new QLineEdit(this);
    ffull_name->setObjectName(QStringLiteral("ffull_name"));
    // The limit cuts text set by code as well as typed text, so show_fields() and the clean-ups on
    // leaving a box are held to it too.
    ffull_name->setMaxLength(kDescriptionWidth);
    fuser = new QLineEdit(this);
    fuser->setObjectName(QStringLiteral("fuser"));
    fuser->setMaxLength(kShortNameWidth);
    fExtra1 = new QLineEdit(this);
    fExtra1->setObjectName(QStringLiteral("fExtra1"));
    fExtra1->setMaxLength(kCommentWidth);
    fExtra2 = new QLineEdit(this);
    fExtra2->setObjectName(QStringLiteral("fExtra2"));
    fExtra2->setMaxLength(kCommentWidth);
    lblExtra1 = new QLabel(setting_text("extra1_label"), this);
    lblExtra2 = new QLabel(setting_text("extra2_label"), this);
    // A comment label may be empty: the box still reads as what it is.
    fExtra1->setAccessibleName(lblExtra1->text().isEmpty() ? QStringLiteral("Comment 1") : lblExtra1->text());
    fExtra2->setAccessibleName(lblExtra2->text().isEmpty() ? QStringLiteral("Comment 2") : lblExtra2->text());
    fon_call = new QCheckBox(QStringLiteral("On-Call Group"), this);
    fon_call->setObjectName(QStringLiteral("fon_call"));

    auto* form = new QFormLayout;
    auto* lblDescription = new QLabel(QStringLiteral("Description"), this);
    auto* lblShortName = new QLabel(QStringLiteral("Short Name"), this);
    lblDescription->setBuddy(ffull_name);
    lblShortName->setBuddy(fuser);
    lblExtra1->setBuddy(fExtra1);
    lblExtra2->setBuddy(fExtra2);
    form->addRow(lblDescription, ffull_name);
    form->addRow(lblShortName, fuser);
    form->addRow(lblExtra1, fExtra1);
    form->addRow(lblExtra2, fExtra2);
    form->addRow(QString(), fon_call);
    ffull_name->setMinimumWidth(280);
    body()->addLayout(form);

    btnOnCall = add_button(QStringLiteral("On-Call Schedule"), QDialogButtonBox::ActionRole);
    btnOnCall->setObjectName(QStringLiteral("btnOnCall"));
    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    Command1 = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    Command1->setObjectName(QStringLiteral("Command1"));

    // textChanged also fires for setText() and clear(), so code that fills or empties the boxes
    // has to call settle() afterwards to get Apply disabled again.
    for (QLineEdit* box : {ffull_name, fuser, fExtra1, fExtra2})
        connect(box, &QLineEdit::textChanged, this, [this] { Command1->setEnabled(true); });
    // toggled fires only when the state changes, so the button's state at opening comes from
    // settle(), not from here.
    connect(fon_call, &QCheckBox::toggled, this, [this](bool on) {
        Command1->setEnabled(true);
        btnOnCall->setEnabled(on);
    });
    connect(btnOnCall, &QPushButton::clicked, this, &GroupEditor::open_oncall);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command1, &QPushButton::clicked, this, [this] { apply(); });
    // Qt runs the slots of a signal in the order they were connected. This clean-up therefore runs
    // before the handler add_group puts on the same signal, and the short name is proposed from
    // the cleaned description.
    connect(ffull_name, &QLineEdit::editingFinished, this,
            [this] { ffull_name->setText(description_on_leave(ffull_name->text())); });
    for (QLineEdit* box : {fExtra1, fExtra2})
        connect(box, &QLineEdit::editingFinished, this, [box] { box->setText(comment_on_leave(box->text())); });
}

GroupFields GroupEditor::fields() const
{
    // The values are matched by position, so their order must follow the members of GroupFields.
    return {ffull_name->text(), fuser->text(), fExtra1->text(), fExtra2->text(), fon_call->isChecked()};
}

void GroupEditor::show_fields(const GroupFields& f)
{
    ffull_name->setText(f.description);
    fuser->setText(f.short_name);
    fExtra1->setText(f.extra1);
    fExtra2->setText(f.extra2);
    fon_call->setChecked(f.on_call);
}

void GroupEditor::settle()
{
    btnOnCall->setEnabled(fon_call->isChecked());
    Command1->setEnabled(false);
}

void GroupEditor::open_oncall()
{
    // The schedule works on the stored rows of the group the box names, whether or not this
    // editor's Apply follows.
    {
        // The scope holds this window until the schedule has closed; the schedule is declared
        // later and so is destroyed first.
        const core::DisabledWindow work(this);
        platform::do_events();
        frmOnCallSched schedule(m_db, fuser->text().trimmed(), this);
        schedule.exec();
    }
    // settle() puts On-Call Schedule in step with the tick box but also disables Apply, so Apply
    // is enabled again after it: the user can press it even if no box has changed.
    settle();
    Command1->setEnabled(true);
}

// --- add_group

add_group::add_group(platform::db::Database& db, QWidget* parent) : GroupEditor(db, QStringLiteral("Add Group"), parent)
{
    setObjectName(QStringLiteral("add_group"));
    connect(ffull_name, &QLineEdit::editingFinished, this, [this] {
        // Only an empty box gets a proposal, so a short name typed earlier survives a later change
        // of the description.
        if (fuser->text().isEmpty())
            fuser->setText(proposed_short_name(ffull_name->text()));
    });
    connect(fuser, &QLineEdit::editingFinished, this,
            [this] { fuser->setText(new_short_name_on_leave(fuser->text())); });
    if (GroupStore(m_db).directory_empty()) {
        tell(kNoRecipients);
        // The dialog is not running yet while it is being constructed, so it cannot be closed
        // here; the flag leaves that to event().
        m_close_on_activate = true;
    }
    settle();
}

add_group::add_group(const core::WindowContext& context) : add_group(core::global_db(), context.owner) {}

bool add_group::event(QEvent* e)
{
    // The call is queued so that the window closes after the activation has been dealt with, not
    // in the middle of it.
    if (e->type() == QEvent::WindowActivate && m_close_on_activate)
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    return GroupEditor::event(e);
}

void add_group::apply()
{
    GroupFields f = fields();
    Notice n;
    {
        const core::DisabledWindow work(this);
        platform::do_events();
        n = GroupStore(m_db).add(f);
        // The names are written back from f whatever the notice says, so a change add() makes to
        // them is visible after a refusal too.
        fuser->setText(f.short_name);
        ffull_name->setText(f.description);
    }
    tell(n);
    // Only success empties the boxes; after a refusal the entries stay to be corrected. The
    // On-Call tick is kept for the next group, and settle() then undoes the enabling of Apply that
    // clear() causes.
    if (n == kGroupAdded) {
        for (QLineEdit* box : {ffull_name, fuser, fExtra1, fExtra2})
            box->clear();
    }
    settle();
    ffull_name->setFocus();
}

// Accepting, rejecting and closing by the title bar all end here, so the lists are rebuilt once
// per window, after its last group, and also when nothing was added.
void add_group::done(int r)
{
    refresh_directory(true);
    GroupEditor::done(r);
}

// --- edit_group

edit_group* edit_group::open(platform::db::Database& db, const QString& short_name, QWidget* parent)
{
    // The row is read before any window is built, so a missing group costs no window. The caller
    // deletes the returned editor; list_groups holds it in a unique_ptr.
    const std::optional<GroupFields> stored = GroupStore(db).load(short_name);
    if (!stored)
        return nullptr;
    return new edit_group(db, *stored, parent);
}

// The name and on-call state are kept as they were stored, since apply() has to tell the store
// which group is meant and what it was before the boxes changed.
edit_group::edit_group(platform::db::Database& db, const GroupFields& stored, QWidget* parent)
    : GroupEditor(db, QStringLiteral("Edit Group"), parent), m_name(stored.short_name), m_was_on_call(stored.on_call)
{
    setObjectName(QStringLiteral("edit_group"));
    show_fields(stored);
    // The edit is addressed by m_name, so the short name is shown but cannot be changed;
    // open_oncall() still reads it from this box.
    fuser->setEnabled(false);
    settle();
}

void edit_group::apply()
{
    GroupFields f = fields();
    std::optional<Notice> refusal;
    {
        const core::DisabledWindow work(this);
        platform::do_events();
        // An empty result means the edit was accepted; a notice is held back until the scope has
        // ended.
        refusal = GroupStore(m_db).edit(m_name, f, m_was_on_call);
    }
    if (refusal)
        tell(*refusal);
    // Closes either way: after a refusal the user opens the group again.
    accept();
}

void edit_group::done(int r)
{
    // The group names are not exported here, unlike after add_group.
    refresh_directory(false);
    GroupEditor::done(r);
}

}  // namespace groups
