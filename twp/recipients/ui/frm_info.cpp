/*
 * Shows one directory entry read only, or serves as the filter that refills the main window's list
 * of unpicked recipients. One constructor builds both forms and branches on the mode: the filter
 * leaves its four boxes empty for typing, the other form fills them from the directory and locks
 * them. open() checks that the entry still exists before it makes a window. A group's window can
 * open a second, modal one that lists the members.
 */
#include "twp/recipients/ui/frm_info.h"

#include "platform/seams/prompt.h"
#include "twp/carriers/ui/editor_parts.h"
#include "twp/core/recipient_list.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/recipients/recipient_filter.h"

#include <QApplication>
#include <QFormLayout>
#include <QListWidget>
#include <QVBoxLayout>

namespace recipients {

namespace {

// The comment fields are captioned as the display settings name them; a box keeps a caption (for
// screen readers too) when its setting is empty.
QString commentLabel(const char* setting, const char* fallback)
{
    const QString label = core::get_setting_text(QStringLiteral("display"), QLatin1String(setting));
    // Trimming serves the test alone: a label of nothing but blanks gives way to the fallback, any
    // other is returned with its blanks.
    return label.trimmed().isEmpty() ? QLatin1String(fallback) : label;
}

}  // namespace

// The title is chosen from the `mode` argument because the base class is initialized before
// m_mode. The filter comes first, then an empty group label means a recipient and a filled one a
// group.
frmInfo::frmInfo(platform::db::Database& db, const Mode& mode, QWidget* parent)
    : DialogFrame(parent,
                  mode.filter                     ? QStringLiteral("Filter Recipients")
                      : mode.groupLabel.isEmpty() ? QStringLiteral("Recipient Info")
                                                  : QStringLiteral("Group Info")),
      m_db(db), m_mode(mode)
{
    setObjectName(QStringLiteral("frmInfo"));
    auto* form = new QFormLayout;
    body()->addLayout(form);
    txtFullName = carriers::lineBox(QStringLiteral("txtFullName"), this);
    carriers::formRow(form, QStringLiteral("Full Name"), txtFullName);
    txtShortName = carriers::lineBox(QStringLiteral("txtShortName"), this);
    carriers::formRow(form, QStringLiteral("Short Name"), txtShortName);
    txtExtra1 = carriers::lineBox(QStringLiteral("txtExtra1"), this);
    carriers::formRow(form, commentLabel("extra1_label", "Comment1"), txtExtra1);
    txtExtra2 = carriers::lineBox(QStringLiteral("txtExtra2"), this);
    carriers::formRow(form, commentLabel("extra2_label", "Comment2"), txtExtra2);
    // The comment labels carry the settings' captions but keep their own names.
    form->labelForField(txtExtra1)->setObjectName(QStringLiteral("lblComment1"));
    form->labelForField(txtExtra2)->setObjectName(QStringLiteral("lblComment2"));
    for (QLineEdit* box : {txtFullName, txtShortName, txtExtra1, txtExtra2})
        box->setMinimumWidth(240);

    // With the action role a click neither accepts nor rejects by itself, so the window stays open
    // until filter() decides.
    btnGroupMembers = add_button(mode.filter ? QStringLiteral("Filter") : QStringLiteral("Members"),
                                 QDialogButtonBox::ActionRole);
    btnGroupMembers->setObjectName(QStringLiteral("btnGroupMembers"));
    // Hidden only for a single recipient, which has nothing to filter and no members.
    btnGroupMembers->setVisible(mode.filter || !mode.groupLabel.isEmpty());
    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Enter closes, in both modes.
    btnClose->setDefault(true);
    btnClose->setAutoDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnGroupMembers, &QPushButton::clicked, this, [this] { m_mode.filter ? filter() : showMembers(); });

    if (mode.filter)
        return;
    // Information only: the boxes take no typing, and the window opens on Close. Tab and the
    // labels' keys still reach them, so that each can be read out.
    for (QLineEdit* box : {txtFullName, txtShortName, txtExtra1, txtExtra2})
        box->setReadOnly(true);
    // If the row is missing, the other three boxes stay empty, while the short name below is still
    // shown because it comes from the mode.
    if (const auto row = readInfo(m_db, mode.name)) {
        txtFullName->setText(row->fullName);
        txtExtra1->setText(row->extra1);
        txtExtra2->setText(row->extra2);
    }
    txtShortName->setText(mode.name);
    btnClose->setFocus(Qt::OtherFocusReason);
}

// The filter and an empty name skip the lookup and open at once. The constructor reads the entry
// again for itself. The caller gets a window that is not yet shown, with the context's owner as
// its parent.
QWidget* frmInfo::open(const core::WindowContext& context)
{
    Mode mode{context.params.info_filter, context.params.info_name, context.params.info_group_label};
    if (!mode.filter && !mode.name.isEmpty() && !readInfo(core::global_db(), mode.name)) {
        platform::msgbox(QStringLiteral("%1 is no longer in the directory").arg(mode.name), platform::Buttons::Ok,
                         mode.groupLabel.isEmpty() ? QStringLiteral("Recipient Info") : QStringLiteral("Group Info"));
        return nullptr;
    }
    return new frmInfo(core::global_db(), mode, context.owner);
}

// Replaces the content of the unpicked list with the matches. A hit closes the window; otherwise
// the full list is loaded again and the window stays open, so the typed parts can be changed.
void frmInfo::filter()
{
    const FilterTexts texts{txtFullName->text(), txtShortName->text(), txtExtra1->text(), txtExtra2->text()};
    const bool after = core::get_setting_flag(QStringLiteral("display"), QStringLiteral("group_label_after")) != 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<core::RecipientListItem> items = filterRecipients(m_db, texts, after);
    // Has to be read before the items are moved into the list, as a moved-from vector no longer
    // tells whether there were any.
    const bool found = !items.empty();
    // One reset of the list's model: the view draws it once, with every row in.
    core::unpicked_list().set_items(std::move(items));
    // Follows set_items(), so whoever is told of the refill finds the new rows in place.
    core::unpicked_list().announce_refill();
    // Each override cursor needs its own restore; it comes before the message box, which would
    // otherwise show the wait cursor.
    QApplication::restoreOverrideCursor();
    if (found) {
        accept();
        return;
    }
    // The main list is already empty while this message stands; the refresh after it brings the
    // rows back.
    platform::msgbox(QStringLiteral("No matching recipients found"), platform::Buttons::Ok,
                     QStringLiteral("No Records Found"));
    // The whole list again; the picks stay.
    core::refresh_users();
}

// exec() returns only when the members' window is closed, so it can live on the stack; it is
// destroyed before this window, its parent.
void frmInfo::showMembers()
{
    frmGroupMembers members(m_db, m_mode.name, m_mode.groupLabel, this);
    members.exec();
}

// Reads the members once, while it is built, so later changes to the group do not show in an open
// window. A group without members gives an empty list and no message.
frmGroupMembers::frmGroupMembers(platform::db::Database& db, const QString& group, const QString& groupLabel,
                                 QWidget* parent)
    : DialogFrame(parent, groupLabel + QStringLiteral(" Members"))
{
    setObjectName(QStringLiteral("frmGroupMembers"));
    auto* lstMembers = new QListWidget(this);
    lstMembers->setObjectName(QStringLiteral("lstMembers"));
    lstMembers->setAccessibleName(QStringLiteral("Members"));
    lstMembers->addItems(groupMembers(db, group));
    body()->addWidget(lstMembers);
    QPushButton* close = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace recipients
