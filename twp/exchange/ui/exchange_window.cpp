/*
 * Builds the common window for moving one kind of record between the database and a text file,
 * with captions and file question varying by the save flag. The user picks a kind, types or
 * browses for a path, and the default button enters apply(), which wraps the subclass's run() in a
 * disabled window and a wait cursor. A subclass reads its choices back through kind() and fFile,
 * then hands the result to showOutcome(). File questions go through one replaceable function that
 * all these windows share.
 */
#include "twp/exchange/ui/exchange_window.h"

#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/recipient_list.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/disabled_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace exchange {

namespace {

std::optional<QString> askWithDialog(QWidget* parent, const QString& title, const QString& folder, const QString& name,
                                     bool save)
{
    const QString start = QDir(folder).filePath(name);
    const QString filter = QStringLiteral("Text File (*.txt)");
    const QString path = save ? QFileDialog::getSaveFileName(parent, title, start, filter)
                              : QFileDialog::getOpenFileName(parent, title, start, filter);
    // Qt reports a cancelled dialog as an empty path; turning it into nullopt lets browse() tell a
    // cancel from a choice.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

FileAsker& asker()
{
    static FileAsker a = askWithDialog;
    return a;
}

}  // namespace

void set_file_asker(FileAsker a) { asker() = a ? std::move(a) : FileAsker(askWithDialog); }

ExchangeWindow::ExchangeWindow(platform::db::Database& db, QWidget* parent, const QString& caption, const QString& verb,
                               bool save)
    : ExchangeDialog(parent, caption), m_db(db), m_verb(verb), m_save(save)
{
    lblKind = new QLabel(save ? QStringLiteral("Data to Export") : QStringLiteral("Type of Data to Import"), this);
    optCarriers = new QRadioButton(verb + QStringLiteral(" Carriers"), this);
    optRecipients = new QRadioButton(verb + QStringLiteral(" Recipients"), this);
    optGroups = new QRadioButton(verb + QStringLiteral(" Groups"), this);
    optMembers = new QRadioButton(verb + QStringLiteral(" Group Members"), this);
    // The group makes the four options exclusive, so kind() finds at most one checked and the
    // order of its tests does not matter.
    auto* kinds = new QButtonGroup(this);
    for (QRadioButton* b : {optCarriers, optRecipients, optGroups, optMembers})
        kinds->addButton(b);
    lblFile = new QLabel(save ? QStringLiteral("File to &Export To:") : QStringLiteral("File to &Import From:"), this);
    fFile = new QLineEdit(this);
    fFile->setMinimumWidth(320);
    lblFile->setBuddy(fFile);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    QFont bold = btnBrowse->font();
    bold.setBold(true);
    btnBrowse->setFont(bold);
    btnBrowse->setAccessibleName(QStringLiteral("Browse"));
    btnBrowse->setMaximumWidth(40);

    body()->addWidget(lblKind);
    for (QRadioButton* b : {optCarriers, optRecipients, optGroups, optMembers})
        body()->addWidget(b);
    body()->addWidget(lblFile);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fFile);
    fileRow->addWidget(btnBrowse);
    body()->addLayout(fileRow);

    btnApply = add_button(save ? QStringLiteral("Export") : QStringLiteral("Import"), QDialogButtonBox::AcceptRole);
    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnApply->setDefault(true);
    connect(btnBrowse, &QPushButton::clicked, this, &ExchangeWindow::browse);
    connect(btnApply, &QPushButton::clicked, this, &ExchangeWindow::apply);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(optCarriers, optRecipients);
    setTabOrder(optRecipients, optGroups);
    setTabOrder(optGroups, optMembers);
    setTabOrder(optMembers, fFile);
    // The chain stops at the browse button; a subclass that adds a field continues it from there.
    setTabOrder(fFile, btnBrowse);
    // The first kind has the focus at opening, and with the focus an option is the chosen one.
    optCarriers->setChecked(true);
    optCarriers->setFocus();
}

std::optional<Kind> ExchangeWindow::kind() const
{
    if (optCarriers->isChecked())
        return Kind::Carriers;
    if (optRecipients->isChecked())
        return Kind::Recipients;
    if (optGroups->isChecked())
        return Kind::Groups;
    if (optMembers->isChecked())
        return Kind::Members;
    // Without a checked option the subclasses' run() returns before touching the database or the
    // file.
    return std::nullopt;
}

void ExchangeWindow::browse()
{
    const std::optional<Kind> k = kind();
    const QString name = k ? default_file_name(*k) : QString();
    // The title is the verb plus a capitalised plural: with the verb "Import", a noun "carrier"
    // gives "Import Carriers". Members has fixed wording instead of one built from noun().
    QString title = m_verb;
    if (k)
        title += k == Kind::Members
            ? QStringLiteral(" Group Members")
            : QLatin1Char(' ') + noun(*k).left(1).toUpper() + noun(*k).mid(1) + QLatin1Char('s');
    const std::optional<QString> chosen = asker()(this, title, core::state().global_db_folder, name, m_save);
    if (chosen)
        fFile->setText(*chosen);
}

void ExchangeWindow::apply()
{
    // The guard lives to the end of this function, so it also spans the message that run() shows.
    const core::DisabledWindow disabled(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Pending events are handled before run() blocks the thread, so that the disabled look and the
    // wait cursor can appear first.
    platform::do_events();
    run();
    QApplication::restoreOverrideCursor();
}

void ExchangeWindow::showOutcome(const QString& title, const QString& message)
{
    // An empty title means there is nothing to show, as in ImportOutcome, and the message is then
    // dropped.
    if (!title.isEmpty())
        platform::msgbox(message, platform::Buttons::Ok, title);
}

}  // namespace exchange
