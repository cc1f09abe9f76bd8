/*
 * Builds the window that sets or removes the three access passwords and hands its entries to the
 * shared rules on Apply. The constructor makes three like groups from one table, and a group's
 * number, 0 to 2, also picks its mark in m_typed and its entry in the PasswordPairs of
 * apply_click. Typing in either box of a group marks the group as typed. apply_click gathers
 * texts, marks and check boxes and has check_password_pairs judge them before anything is stored:
 * a refusal keeps the window open, otherwise the passwords are stored, the settings saved and the
 * window closed.
 */
#include "twp/settings/ui/frm_password_setup.h"

#include "platform/seams/error_trap.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/access_passwords.h"
#include "twp/core/ui/window_factories.h"
#include "twp/settings/field_rules.h"
#include "twp/settings/ui/ruled_line_edit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings {

namespace {

QFrame* line(Qt::Orientation o, QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(o == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

}  // namespace

// Only the owner is taken from the context; it becomes the parent of the window.
frmPasswordSetup::frmPasswordSetup(const core::WindowContext& context) : frmPasswordSetup(context.owner) {}

frmPasswordSetup::frmPasswordSetup(QWidget* parent) : DialogFrame(parent, QStringLiteral("Password Setup"))
{
    setObjectName(QStringLiteral("frmPasswordSetup"));
    // first, second and remove point at the window's own pointer members, so one loop can create
    // the boxes of a group and still fill the right named members.
    struct Group {
        const char* heading;
        const char* text;
        const char* stem;
        core::AccessPassword which;
        MaskedPasswordBox** first;
        MaskedPasswordBox** second;
        QCheckBox** remove;
    };
    // The row order must match the arrays in apply_click: m_typed is marked by row number here and
    // read by position there. A row moved here alone would pair one group's mark with another
    // group's boxes.
    const Group groups[3] = {
        {"Admin Password",
         "If the Admin password is set, it will be required to access the program setup screens.  This password "
         "also has Super User and User rights.",
         "Admin", core::AccessPassword::Admin, &fAdmin1, &fAdmin2, &chkRemoveAdmin},
        {"Super User Password",
         "If the Super User password is set, it will be required to access the carrier, recipient, and group "
         "maintenance screens.  This password also has User rights.",
         "Super", core::AccessPassword::Super, &fSuper1, &fSuper2, &chkRemoveSuper},
        {"User Password", "If the User password is set, it will be required to start the Tidewell Pro program.", "User",
         core::AccessPassword::User, &fUser1, &fUser2, &chkRemoveUser},
    };

    std::array<QWidget*, 3> quarters{};
    for (size_t i = 0; i < 3; ++i) {
        const Group& g = groups[i];
        auto* quarter = new QWidget(this);
        auto* v = new QVBoxLayout(quarter);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(bold(new QLabel(QLatin1String(g.heading), quarter)));
        auto* text = new QLabel(QLatin1String(g.text), quarter);
        text->setWordWrap(true);
        text->setFixedWidth(300);
        v->addWidget(text);
        auto* first = new MaskedPasswordBox(kPasswordLimit, quarter);
        auto* second = new MaskedPasswordBox(kPasswordLimit, quarter);
        // The stem and a digit give the object names the same spelling as the members, for example
        // "Admin" and 1 give fAdmin1.
        first->setObjectName(QStringLiteral("f%1%2").arg(QLatin1String(g.stem)).arg(1));
        second->setObjectName(QStringLiteral("f%1%2").arg(QLatin1String(g.stem)).arg(2));
        first->setAccessibleName(QStringLiteral("%1 Enter").arg(QLatin1String(g.heading)));
        second->setAccessibleName(QStringLiteral("%1 Re-enter").arg(QLatin1String(g.heading)));
        // The three groups repeat the same two labels, whose letters cannot give six boxes keys
        // of their own: each box takes a digit, in the order the boxes are reached.
        auto* form = new QFormLayout;
        // For i = 0 the keys are 1 and 2, for i = 1 they are 3 and 4, for i = 2 they are 5 and 6.
        form->addRow(QStringLiteral("Enter (&%1)").arg(2 * i + 1), first);
        form->addRow(QStringLiteral("Re-enter (&%1)").arg(2 * i + 2), second);
        v->addLayout(form);
        auto* remove = new QCheckBox(QStringLiteral("Remove password"), quarter);
        remove->setObjectName(QStringLiteral("chkRemove%1").arg(QLatin1String(g.stem)));
        remove->setAccessibleName(QStringLiteral("Remove %1").arg(QLatin1String(g.heading)));
        // With no password set there is nothing to remove, so the box stays disabled. The state is
        // read once, while the window is built.
        remove->setEnabled(core::is_password_set(core::password_state(), g.which));
        v->addWidget(remove);
        v->addStretch(1);
        *g.first = first;
        *g.second = second;
        *g.remove = remove;
        // Either box marks the whole group, and nothing here takes the mark back: a group that was
        // typed in and then emptied still counts as typed. That tells it from a group never
        // touched, whose boxes are empty too. i is captured by value because the loop goes on
        // changing it.
        for (MaskedPasswordBox* box : {first, second})
            connect(box, &MaskedPasswordBox::password_changed, this, [this, i] { m_typed[i] = true; });
        // Disabling the boxes does not clear them, so unticking "Remove password" brings back what
        // was typed. apply_click therefore passes the tick along with the texts.
        connect(remove, &QCheckBox::toggled, this, [first, second](bool on) {
            first->setEnabled(!on);
            second->setEnabled(!on);
        });
        quarters[i] = quarter;
    }

    // Lower right: the warnings.
    auto* warnings = new QWidget(this);
    auto* wv = new QVBoxLayout(warnings);
    wv->setContentsMargins(0, 0, 0, 0);
    for (const char* t :
         {"Do Not Lose These Passwords !!!", "The program may become unusable if the passwords are lost."}) {
        auto* l = bold(new QLabel(QLatin1String(t), warnings));
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: #800000;"));
        wv->addWidget(l);
    }
    wv->addStretch(1);

    // Columns 0 and 2 and rows 0 and 2 hold the four quarters; column 1 and row 1 hold the lines.
    // The upright line spans all three rows, so the level line is made in two pieces, one on each
    // side of it.
    auto* grid = new QGridLayout;
    grid->addWidget(quarters[0], 0, 0);
    grid->addWidget(line(Qt::Vertical, this), 0, 1, 3, 1);
    grid->addWidget(quarters[2], 0, 2);
    grid->addWidget(line(Qt::Horizontal, this), 1, 0);
    grid->addWidget(line(Qt::Horizontal, this), 1, 2);
    grid->addWidget(quarters[1], 2, 0);
    grid->addWidget(warnings, 2, 2);
    body()->addLayout(grid);

    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    add = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    add->setObjectName(QStringLiteral("add"));
    connect(add, &QPushButton::clicked, this, &frmPasswordSetup::apply_click);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // The tab order follows the quarters: Admin, Super User, User, then the buttons.
    QWidget* order[] = {fAdmin1, fAdmin2, chkRemoveAdmin, fSuper1, fSuper2, chkRemoveSuper,
                        fUser1,  fUser2,  chkRemoveUser,  add,     btnClose};
    // Each step links a widget to its successor, so the loop stops one short of the end: 11
    // widgets make 10 links. Apply comes before Close here although Close is created first.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void frmPasswordSetup::apply_click()
{
    const std::array<std::pair<MaskedPasswordBox*, MaskedPasswordBox*>, 3> boxes{
        {{fAdmin1, fAdmin2}, {fSuper1, fSuper2}, {fUser1, fUser2}}};
    const std::array<QCheckBox*, 3> removes{chkRemoveAdmin, chkRemoveSuper, chkRemoveUser};
    // The same object goes through the check, back into the boxes after a refusal and into the
    // store, so what is stored is what the check accepted.
    PasswordPairs pairs;
    for (size_t i = 0; i < 3; ++i)
        pairs[i] = {boxes[i].first->password(), boxes[i].second->password(), m_typed[i], removes[i]->isChecked()};
    if (const auto refusal = check_password_pairs(pairs)) {
        // The window stays open with the trimmed entries.
        for (size_t i = 0; i < 3; ++i) {
            // set_password emits password_changed, which sets m_typed. Writing to an untouched
            // group would thus turn it into a typed one with empty text at the next Apply. A group
            // marked for removal keeps its disabled boxes as they are.
            if (!pairs[i].typed || pairs[i].remove)
                continue;
            boxes[i].first->set_password(pairs[i].text1);
            boxes[i].second->set_password(pairs[i].text2);
        }
        platform::msgbox(refusal->text, platform::Buttons::Ok, refusal->title, platform::Icon::Warning);
        return;
    }
    platform::trapped(QStringLiteral("Procedure: frmPasswordSetup btnApply"), [&] {
        // The passwords are stored first so that the save that follows includes them.
        store_password_pairs(pairs);
        save_program_settings();
    });
    platform::do_events();
    accept();
}

}  // namespace settings
