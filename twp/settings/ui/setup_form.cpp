/*
 * Builds a dialog over the stored general settings and, on Apply, gathers its controls into a
 * GeneralSetup and saves it. The constructor calls load last, once every control exists.
 * apply_click passes the ruled boxes through hold, stores the values while the window is disabled
 * and then closes. Key releases are watched by an event filter on the child widgets and by
 * keyReleaseEvent for the dialog itself, and both open the same raw editor.
 */
#include "twp/settings/ui/setup_form.h"

#include "platform/seams/error_trap.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/window_factories.h"
#include "twp/settings/general_setup.h"
#include "twp/settings/ui/frm_setting.h"
#include "twp/spell/spell_checker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace settings {

setup_form::setup_form(const core::WindowContext& context) : setup_form(context.owner) {}

setup_form::setup_form(QWidget* parent) : DialogFrame(parent, QStringLiteral("General Setup"))
{
    setObjectName(QStringLiteral("setup_form"));
    fsender = new RuledLineEdit(kSenderRule, this);
    fSenderEmail = new RuledLineEdit(kSenderRule, this);
    fLogLength = new RuledLineEdit(kLogLengthRule, this);
    fpurge = new RuledLineEdit(kPurgeRule, this);
    cmbLogLevel = new QComboBox(this);
    cmbLogLevel->setEditable(true);
    // A typed level stays in the edit field only; with the default policy, Return would add it to
    // the list as a new entry.
    cmbLogLevel->setInsertPolicy(QComboBox::NoInsert);
    cmbLogLevel->addItems(logging_level_entries());
    fArchiveLogs = new QCheckBox(QStringLiteral("Archive Log"), this);
    // The spell check of the main window uses this Hunspell dictionary.
    const QString dictionary = QFileInfo(spell::SpellChecker::defaultDictionary()).fileName();
    fspell = new QCheckBox(QStringLiteral("Enable Spell Check (requires the Hunspell %1 dictionary)").arg(dictionary),
                           this);
    fsender->setObjectName(QStringLiteral("fsender"));
    fSenderEmail->setObjectName(QStringLiteral("fSenderEmail"));
    fLogLength->setObjectName(QStringLiteral("fLogLength"));
    fpurge->setObjectName(QStringLiteral("fpurge"));
    cmbLogLevel->setObjectName(QStringLiteral("cmbLogLevel"));
    fArchiveLogs->setObjectName(QStringLiteral("fArchiveLogs"));
    fspell->setObjectName(QStringLiteral("fspell"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Sender's Name"), fsender);
    form->addRow(QStringLiteral("Sender's Email"), fSenderEmail);
    form->addRow(QStringLiteral("Max Log Length"), fLogLength);
    auto* purge = new QHBoxLayout;
    purge->addWidget(fpurge);
    purge->addWidget(new QLabel(QStringLiteral("(days)"), this));
    purge->addStretch(1);
    auto* purgeLabel = new QLabel(QStringLiteral("Purge After"), this);
    // The field of this row is a layout, for which QFormLayout sets no buddy, so the label is tied
    // to its box by hand.
    purgeLabel->setBuddy(fpurge);
    form->addRow(purgeLabel, purge);
    form->addRow(QStringLiteral("Logging Level"), cmbLogLevel);
    form->addRow(fArchiveLogs);
    form->addRow(fspell);
    fsender->setMinimumWidth(260);
    body()->addLayout(form);

    apply = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    bye = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    apply->setObjectName(QStringLiteral("apply"));
    bye->setObjectName(QStringLiteral("bye"));
    connect(apply, &QPushButton::clicked, this, &setup_form::apply_click);
    connect(bye, &QPushButton::clicked, this, &QDialog::reject);

    // The key combination works whichever control has the focus.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    load();
}

void setup_form::load()
{
    const GeneralSetup g = GeneralSetup::load();
    fsender->setText(g.sender);
    fSenderEmail->setText(g.sender_email);
    fspell->setChecked(g.spell_check);
    fLogLength->setText(g.log_length);
    fArchiveLogs->setChecked(g.archive_log);
    fpurge->setText(g.purge_after);
    const int level = logging_level_of(g.log_level);
    cmbLogLevel->setCurrentIndex(level);
    // A negative index selects no entry. The box is then left empty, and apply_click passes on an
    // empty level unless the user picks or types one.
    if (level < 0)
        cmbLogLevel->setEditText(QString());
}

void setup_form::apply_click()
{
    GeneralSetup g;
    // A box that still has the focus has not been through focusOutEvent, for instance when Return
    // triggers Apply, so each ruled box is held here and the held text is what gets stored.
    g.sender = fsender->hold();
    g.sender_email = fSenderEmail->hold();
    g.spell_check = fspell->isChecked();
    g.log_length = fLogLength->hold();
    g.archive_log = fArchiveLogs->isChecked();
    g.purge_after = fpurge->hold();
    g.log_level = cmbLogLevel->currentText();
    {
        // The enclosing block ends the disabled state before accept closes the dialog.
        const core::DisabledWindow work(this);
        platform::trapped(QStringLiteral("Procedure: setup_form apply"), [&] {
            g.apply();
            save_program_settings();
        });
    }
    accept();
}

bool setup_form::opens_raw_editor(int key, Qt::KeyboardModifiers modifiers)
{
    // Other modifier bits, such as the keypad's, are masked out before the comparison. Ctrl+Alt+S
    // therefore matches with the keypad bit set, while Ctrl+Alt+Shift+S does not.
    const Qt::KeyboardModifiers shift = modifiers
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return key == Qt::Key_S && shift == (Qt::ControlModifier | Qt::AltModifier);
}

// Sees a child's key release before the child does. Returning true consumes it, so it cannot
// travel up to keyReleaseEvent and open a second editor.
bool setup_form::eventFilter(QObject* obj, QEvent* e)
{
    if (e->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(e);
        // A key held down can send repeated releases; only the real one counts.
        if (!k->isAutoRepeat() && opens_raw_editor(k->key(), k->modifiers())) {
            open_raw_editor();
            return true;
        }
    }
    return DialogFrame::eventFilter(obj, e);
}

// Serves the case where the dialog itself has the focus, since findChildren does not include the
// dialog and no filter is installed on it.
void setup_form::keyReleaseEvent(QKeyEvent* e)
{
    if (!e->isAutoRepeat() && opens_raw_editor(e->key(), e->modifiers())) {
        open_raw_editor();
        return;
    }
    DialogFrame::keyReleaseEvent(e);
}

void setup_form::open_raw_editor()
{
    frmSetting editor(this);
    editor.exec();
}

}  // namespace settings
