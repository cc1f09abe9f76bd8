/*
 * Runs the recipient editor, a stack of nine basic and nine Advanced pages that one routine builds
 * from a protocol value. When a text box is left, its rule cleans the text and copies it to the
 * same box on the other pages; carrier and type changes spread through the lists' signals, and a
 * chosen carrier also brings its protocol's page forward. The carriers must be loaded before the
 * pages are built, then come the defaults, then a stored row over them. Until the first show sets
 * m_doneLoading, page changes move no focus and option boxes are not mirrored.
 */
#include "twp/recipients/ui/frm_add_recipient.h"

#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/carriers/ui/editor_parts.h"
#include "twp/core/integration.h"
#include "twp/core/recipient_list.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/window_factories.h"
#include "twp/recipients/carrier_choice.h"
#include "twp/recipients/recipient_rules.h"
#include "twp/recipients/recipient_store.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

namespace recipients {

using carriers::formRow;
using carriers::lineBox;
using carriers::listBox;
using carriers::pageButton;
using carriers::protocolWord;

namespace {

// The order has to be that of the enum's values: build() adds the frames to the stack in this
// order, while setPage() takes int(p) as the stack's index. A protocol moved only here would bring
// the wrong page forward.
const Protocol kAll[] = {Protocol::Fax, Protocol::FaxSrv, Protocol::Gsmat, Protocol::Smtp, Protocol::Snpp,
                         Protocol::Tap, Protocol::Tone,   Protocol::Ucp,   Protocol::Wctp};
const Option kOptions[] = {Option::Alpha, Option::StripNonPrint, Option::StripSender, Option::SendSubject};

void setText(QLineEdit* box, const QString& text)
{
    // An equal text is no change: the caret stays where it is.
    if (box->text() != text)
        box->setText(text);
}

}  // namespace

// Both modes load the defaults first; in edit mode the stored row is then written over them. The
// short name is what the save finds the row by, so its boxes are disabled on all pages and
// m_recipient keeps the name for apply().
frmAddRecipient::frmAddRecipient(platform::db::Database& db, bool editMode, const QString& recipient, QWidget* parent)
    : DialogFrame(parent, QStringLiteral("Add Recipient")), m_db(db), m_editMode(editMode), m_recipient(recipient)
{
    setObjectName(QStringLiteral("frmAddRecipient"));
    m_rules = new carriers::FocusRules(this);
    m_carriers = new CarrierChoice(this);
    // Comes before build(), because the pages' carrier lists take this model, and before the count
    // below is read.
    m_carriers->load(m_db);
    build();
    if (m_carriers->count() == 0) {
        m_noCarriers = true;
        platform::msgbox(QStringLiteral("At Least One Carrier Must Be Setup First"), platform::Buttons::Ok,
                         QStringLiteral("No Carriers"));
        // Stops before the defaults, since in add mode carrierChosen(0) would read a row that does
        // not exist. showEvent() then closes the window.
        return;
    }
    loadDefaults();
    if (m_editMode) {
        setWindowTitle(QStringLiteral("Edit Recipient"));
        for (Protocol p : kAll)
            m_pages[size_t(p)].txtShortName->setEnabled(false);
        if (const auto row = RecipientStore(m_db).find(recipient))
            loadRecipient(*row);
    }
}

frmAddRecipient::frmAddRecipient(const core::WindowContext& context)
    : frmAddRecipient(core::global_db(), false, QString(), context.owner)
{
}

// Looks the row up before a window is made, so the caller gets either an editor, not yet shown, or
// nullptr with nothing to delete.
frmAddRecipient* frmAddRecipient::openEdit(platform::db::Database& db, const QString& recipient, QWidget* parent)
{
    if (!RecipientStore(db).find(recipient)) {
        platform::msgbox(QStringLiteral("The recipient %1 no longer exists").arg(recipient), platform::Buttons::Ok,
                         QStringLiteral("Recipient Not Found"));
        return nullptr;
    }
    return new frmAddRecipient(db, true, recipient, parent);
}

void frmAddRecipient::build()
{
    // Every page carries its own buttons, so the frame's row of buttons stays empty.
    button_box()->hide();
    tabAddRecipient = new QStackedWidget(this);
    tabAddRecipient->setObjectName(QStringLiteral("tabAddRecipient"));
    body()->addWidget(tabAddRecipient);
    // The frames have no parent yet; addWidget() below hands each one to the stack, which then
    // owns it.
    for (Protocol p : kAll) {
        m_pages[size_t(p)].fra = new QFrame;
        m_pages[size_t(p)].fraAdv = new QFrame;
    }
    for (Protocol p : kAll)
        buildPage(p);
    // Basic pages first, then the Advanced ones, so the stack's index is the page number.
    for (Protocol p : kAll)
        tabAddRecipient->addWidget(m_pages[size_t(p)].fra);
    // kAdvancedOffset has to equal the number of basic pages added before: the first protocol's
    // Advanced page then sits at 0 + 9 = 9 and the last one's at 8 + 9 = 17.
    for (Protocol p : kAll)
        tabAddRecipient->addWidget(m_pages[size_t(p)].fraAdv);
    // This page stays in front when there is no carrier to choose another. setPage() compares with
    // m_current, so the member and the stack are set together.
    m_current = int(Protocol::Wctp);
    tabAddRecipient->setCurrentIndex(m_current);
    // The search finds the boxes only now that their frames are in the stack and so are
    // descendants of this window.
    for (QLineEdit* box : findChildren<QLineEdit*>())
        box->setMinimumWidth(180);
    for (QComboBox* list : findChildren<QComboBox*>())
        list->setMinimumWidth(180);
}

void frmAddRecipient::buildPage(Protocol p)
{
    Page& pg = m_pages[size_t(p)];
    const QString w = protocolWord(p);
    // Object names are kind, protocol word and role run together. apply() builds the same names to
    // find a refused box, so the roles used here must match the field names in the store's
    // outcomes.
    const auto name = [&](const char* kind, const QString& role) { return QLatin1String(kind) + w + role; };

    pg.fra->setObjectName(QStringLiteral("fra") + w);
    pg.fra->setAccessibleName(carriers::protocolCaption(p));
    auto* basic = new QVBoxLayout(pg.fra);
    auto* form = new QFormLayout;
    basic->addLayout(form);
    pg.txtFullName = lineBox(name("txt", QStringLiteral("FullName")), pg.fra);
    formRow(form, QStringLiteral("Full Name"), pg.txtFullName);
    pg.txtShortName = lineBox(name("txt", QStringLiteral("ShortName")), pg.fra);
    formRow(form, QStringLiteral("Short Name"), pg.txtShortName);
    pg.cmbCarrier = new QComboBox(pg.fra);
    pg.cmbCarrier->setObjectName(name("cmb", QStringLiteral("Carrier")));
    // One model serves all nine lists, so a row number means the same carrier on every page. It is
    // set before the signal is connected, so the list's own first selection calls nothing here.
    pg.cmbCarrier->setModel(m_carriers);
    formRow(form, QStringLiteral("Carrier"), pg.cmbCarrier);
    pg.txtAddress = lineBox(name("txt", addressRole(p)), pg.fra);
    formRow(form, addressCaption(p), pg.txtAddress);
    if (p == Protocol::Wctp)
        form->labelForField(pg.txtAddress)->setObjectName(QStringLiteral("lblWcptId"));
    pg.btnAdv = pageButton(name("btn", QStringLiteral("Adv")), QStringLiteral("Advanced"), pg.fra);
    basic->addWidget(pg.btnAdv, 0, Qt::AlignHCenter);
    basic->addStretch();
    auto* buttons = new QHBoxLayout;
    pg.btnApply = pageButton(name("btn", QStringLiteral("Apply")), QStringLiteral("Apply"), pg.fra);
    pg.btnCancel = pageButton(name("btn", p == Protocol::FaxSrv ? QStringLiteral("Close") : QStringLiteral("Cancel")),
                              QStringLiteral("Close"), pg.fra);
    buttons->addStretch();
    buttons->addWidget(pg.btnApply);
    buttons->addWidget(pg.btnCancel);
    basic->addLayout(buttons);

    pg.fraAdv->setObjectName(QStringLiteral("fra") + w + QStringLiteral("Adv"));
    pg.fraAdv->setAccessibleName(carriers::protocolCaption(p) + QStringLiteral(" Advanced"));
    auto* adv = new QVBoxLayout(pg.fraAdv);
    auto* advForm = new QFormLayout;
    adv->addLayout(advForm);
    QWidget* f = pg.fraAdv;
    // The order counts: index 1 is read as ad hoc in valuesOf() and chosen for an ad hoc row in
    // loadRecipient().
    pg.cmbType = listBox(name("cmb", QStringLiteral("Type")), {QStringLiteral("Normal"), QStringLiteral("Ad-Hoc")},
                         false, f);
    formRow(advForm, QStringLiteral("Type"), pg.cmbType);
    pg.txtComment1 = lineBox(name("txt", QStringLiteral("Comment1")), f);
    formRow(advForm, QStringLiteral("Comment1"), pg.txtComment1);
    pg.txtComment2 = lineBox(name("txt", QStringLiteral("Comment2")), f);
    formRow(advForm, QStringLiteral("Comment2"), pg.txtComment2);
    pg.txtMaxChars = lineBox(name("txt", QStringLiteral("MaxChars")), f);
    formRow(advForm, QStringLiteral("Max Chars"), pg.txtMaxChars);
    pg.txtPriority = lineBox(name("txt", QStringLiteral("Priority")), f);
    // loadDefaults() leaves this box alone, so 100 is what a new recipient starts with.
    pg.txtPriority->setText(QStringLiteral("100"));
    formRow(advForm, QStringLiteral("Priorty"), pg.txtPriority);
    for (Option o : kOptions) {
        // The slot in chk stays null for an option the protocol lacks, which is why the loops over
        // kOptions test the pointer.
        if (!hasOption(p, o))
            continue;
        auto* box = new QCheckBox(optionCaption(o), f);
        box->setObjectName(name("chk", optionRole(o)));
        advForm->addRow(box);
        pg.chk[size_t(o)] = box;
    }
    adv->addStretch();
    pg.btnAdvClose = pageButton(name("btn", QStringLiteral("AdvClose")), QStringLiteral("Back"), f);
    adv->addWidget(pg.btnAdvClose, 0, Qt::AlignHCenter);
    // The priority box comes last in the page's tab order, after Back.
    QWidget* last = pg.txtMaxChars;
    // With two options the order becomes Max Chars, first box, second box, Back, Priority. With
    // none, `last` is still Max Chars and Back follows it directly.
    for (QCheckBox* box : pg.chk)
        if (box) {
            QWidget::setTabOrder(last, box);
            last = box;
        }
    QWidget::setTabOrder(last, pg.btnAdvClose);
    QWidget::setTabOrder(pg.btnAdvClose, pg.txtPriority);

    connect(pg.cmbCarrier, &QComboBox::currentIndexChanged, this, [this](int row) { carrierChosen(row); });
    connect(pg.cmbType, &QComboBox::currentIndexChanged, this, [this](int i) { typeChosen(i); });
    for (Option o : kOptions)
        if (QCheckBox* box = pg.chk[size_t(o)])
            connect(box, &QCheckBox::toggled, this, [this, p, o] { optionChanged(p, o); });
    connect(pg.btnAdv, &QPushButton::clicked, this, [this, p] {
        setCaption(true);
        setPage(int(p) + kAdvancedOffset);
    });
    connect(pg.btnAdvClose, &QPushButton::clicked, this, [this, p] {
        setCaption(false);
        setPage(int(p));
    });
    connect(pg.btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(pg.btnApply, &QPushButton::clicked, this, [this, p] { apply(p); });
    addRules(p);
}

// Registers a function for each text box of the page, which must be built by then. The function
// cleans its own box first and copies afterwards, so the other pages receive the cleaned text and
// not what was typed.
void frmAddRecipient::addRules(Protocol p)
{
    Page& pg = m_pages[size_t(p)];
    // Gives back a function to be run later. It holds the protocol and a pointer to member, not
    // the box itself; the same pointer to member tells copyText() which box to fill on the other
    // pages.
    const auto text = [this, p](QLineEdit* Page::*box, int width) {
        return [this, p, box, width] {
            QLineEdit* b = m_pages[size_t(p)].*box;
            setText(b, textRule(b->text(), width));
            copyText(box, p);
        };
    };
    const auto number = [this, p](QLineEdit* Page::*box, NumberKind kind) {
        return [this, p, box, kind] {
            QLineEdit* b = m_pages[size_t(p)].*box;
            setText(b, numberRule(b->text(), kind));
            copyText(box, p);
        };
    };
    // The plain text rule is captured and run first, so the short name is made from the cleaned
    // full name.
    m_rules->add(pg.txtFullName, [this, p, rule = text(&Page::txtFullName, kNameWidth)] {
        rule();
        // Only an empty short name follows the full name; once filled it stays as it is.
        Page& g = m_pages[size_t(p)];
        if (g.txtShortName->text().isEmpty()) {
            g.txtShortName->setText(shortNameFrom(g.txtFullName->text()));
            copyText(&Page::txtShortName, p);
        }
    });
    m_rules->add(pg.txtShortName, text(&Page::txtShortName, kNameWidth));
    m_rules->add(pg.txtAddress, text(&Page::txtAddress, kNameWidth));
    m_rules->add(pg.txtComment1, text(&Page::txtComment1, kCommentWidth));
    m_rules->add(pg.txtComment2, text(&Page::txtComment2, kCommentWidth));
    m_rules->add(pg.txtMaxChars, number(&Page::txtMaxChars, NumberKind::MaxChars));
    m_rules->add(pg.txtPriority, number(&Page::txtPriority, NumberKind::Priority));
}

// The rules hang on the focus and not on text changes, so filling the other pages here does not
// set off their rules in turn.
void frmAddRecipient::copyText(QLineEdit* Page::*box, Protocol from)
{
    const QString t = (m_pages[size_t(from)].*box)->text();
    for (Protocol p : kAll)
        if (p != from)
            setText(m_pages[size_t(p)].*box, t);
}

// Needs at least one carrier, and m_doneLoading still false: protocols have their own option
// defaults, and mirroring would let a later page overwrite an earlier one's. Row 0 is passed by a
// direct call because lists already on that row emit no signal.
void frmAddRecipient::loadDefaults()
{
    // The first carrier is chosen on every page; the choice brings its page forward (and in add
    // mode writes its maximum), then each page's own maximum is written over it, so a user who
    // keeps the first carrier keeps the protocols' defaults.
    carrierChosen(0);
    for (Protocol p : kAll) {
        Page& pg = m_pages[size_t(p)];
        pg.cmbType->setCurrentIndex(0);
        pg.txtMaxChars->setText(defaultMaxChars(p));
        for (Option o : kOptions)
            if (QCheckBox* box = pg.chk[size_t(o)])
                box->setChecked(defaultOption(p, o));
    }
}

void frmAddRecipient::loadRecipient(const RecipientRow& row)
{
    const RecipientValues v = decode(row);
    const int carrier = m_carriers->find(v.carrier);
    for (Protocol p : kAll) {
        Page& pg = m_pages[size_t(p)];
        pg.txtFullName->setText(v.fullName);
        pg.txtShortName->setText(v.shortName);
        pg.txtAddress->setText(v.id);
        // On the first pass a changed row reaches carrierChosen(), which sets all nine lists, so
        // later passes change nothing. Index -1, a carrier no longer there, is ignored by
        // carrierChosen(): each pass then empties its own list, and the page loadDefaults() chose
        // stays in front.
        pg.cmbCarrier->setCurrentIndex(carrier);
        pg.cmbType->setCurrentIndex(v.adHoc ? 1 : 0);
        pg.txtComment1->setText(v.comment1);
        pg.txtComment2->setText(v.comment2);
        // The stored maximum is not lost to the carrier's, which carrierChosen() writes only in
        // add mode.
        pg.txtMaxChars->setText(v.maxChars);
        pg.txtPriority->setText(v.priority);
        for (Option o : kOptions)
            if (QCheckBox* box = pg.chk[size_t(o)])
                box->setChecked(v.option(o));
    }
    // Never moved silently to another carrier: the user chooses one, and Apply waits for it.
    if (carrier < 0)
        platform::msgbox(QStringLiteral("The carrier %1 of this recipient no longer exists. Choose a carrier before "
                                        "pressing Apply.")
                             .arg(v.carrier),
                         platform::Buttons::Ok, QStringLiteral("Edit Recipient"));
}

// Show events can come again, for instance after minimizing, so m_activated limits the first focus
// and default button to the first one.
void frmAddRecipient::showEvent(QShowEvent* e)
{
    DialogFrame::showEvent(e);
    if (m_activated)
        return;
    m_activated = true;
    if (m_noCarriers) {
        // exec() shows the window before it starts its event loop, so a reject right here would
        // come too early. The timer fires once the loop runs.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    // Page 0 can speak for all, since the nine lists stand on the same row.
    const int row = m_pages[0].cmbCarrier->currentIndex();
    if (const auto p = m_carriers->pageOf(row)) {
        m_pages[size_t(*p)].txtFullName->setFocus(Qt::OtherFocusReason);
        m_pages[size_t(*p)].btnApply->setDefault(true);
    } else if (row < 0 && m_current < kAdvancedOffset) {
        m_pages[size_t(m_current)].cmbCarrier->setFocus(Qt::OtherFocusReason);
    }
    m_doneLoading = true;
}

// Setting the other lists emits their signals and re-enters this method, but each nested call
// finds more lists already on the row, so it ends once all are equal. Row -1 means no choice and
// leaves everything as it is.
void frmAddRecipient::carrierChosen(int row)
{
    if (row < 0)
        return;
    for (Protocol p : kAll)
        m_pages[size_t(p)].cmbCarrier->setCurrentIndex(row);  // an equal row emits nothing
    // A new recipient takes the carrier's maximum as it is; its box's rule checks it once left.
    if (!m_editMode)
        for (Protocol p : kAll)
            setText(m_pages[size_t(p)].txtMaxChars, m_carriers->at(row).maxChars);
    if (const auto page = m_carriers->pageOf(row))
        setPage(int(*page));
}

void frmAddRecipient::typeChosen(int index)
{
    if (index < 0)
        return;
    for (Protocol p : kAll)
        m_pages[size_t(p)].cmbType->setCurrentIndex(index);
}

// Mirrors a box to the pages mirrorTargets() names. Those pages must have the option, because
// their pointer is used untested. A target that changes calls this again, which stops when the
// boxes are equal.
void frmAddRecipient::optionChanged(Protocol p, Option o)
{
    if (!m_doneLoading)
        return;
    const bool on = m_pages[size_t(p)].chk[size_t(o)]->isChecked();
    for (Protocol target : mirrorTargets(o))
        m_pages[size_t(target)].chk[size_t(o)]->setChecked(on);
}

// m_current is set before disableFrames(), which reads it, and the frames are switched before the
// focus is given, because a widget in a disabled frame cannot take it. While loading, only the
// page changes; showEvent() does the rest.
void frmAddRecipient::setPage(int page)
{
    if (page == m_current)
        return;
    m_current = page;
    tabAddRecipient->setCurrentIndex(page);
    if (!m_doneLoading)
        return;
    disableFrames();
    const Page& pg = m_pages[size_t(carriers::protocolAt(page))];
    const bool advanced = page >= kAdvancedOffset;
    (advanced ? static_cast<QWidget*>(pg.cmbType) : pg.cmbCarrier)->setFocus(Qt::OtherFocusReason);
    (advanced ? pg.btnAdvClose : pg.btnApply)->setDefault(true);
}

// Leaves just the page in front enabled and no Apply or Back button as default; setPage() then
// names the new default.
void frmAddRecipient::disableFrames()
{
    for (Protocol p : kAll) {
        Page& pg = m_pages[size_t(p)];
        pg.fra->setEnabled(m_current == int(p));
        pg.fraAdv->setEnabled(m_current == int(p) + kAdvancedOffset);
        pg.btnApply->setDefault(false);
        pg.btnAdvClose->setDefault(false);
    }
}

void frmAddRecipient::setCaption(bool advanced)
{
    const QString base = m_editMode ? QStringLiteral("Edit Recipient") : QStringLiteral("Add Recipient");
    setWindowTitle(advanced ? base + QStringLiteral(" - Advanced") : base);
}

RecipientValues frmAddRecipient::valuesOf(Protocol p) const
{
    const Page& pg = m_pages[size_t(p)];
    RecipientValues v;
    v.fullName = pg.txtFullName->text();
    v.shortName = pg.txtShortName->text();
    v.id = pg.txtAddress->text();
    const int row = pg.cmbCarrier->currentIndex();
    // Row -1 stands for no choice, and at() must not be asked for it.
    v.carrier = row >= 0 ? m_carriers->at(row).name : QString();
    v.adHoc = pg.cmbType->currentIndex() == 1;
    v.comment1 = pg.txtComment1->text();
    v.comment2 = pg.txtComment2->text();
    v.maxChars = pg.txtMaxChars->text();
    v.priority = pg.txtPriority->text();
    // Options the page has no box for keep the value RecipientValues starts with.
    for (Option o : kOptions)
        if (const QCheckBox* box = pg.chk[size_t(o)])
            v.setOption(o, box->isChecked());
    return v;
}

// Saves from the one page whose button was pressed, writes the checked names back, reports, and
// then acts on the outcome.
void frmAddRecipient::apply(Protocol p)
{
    // Enter presses the default button without moving the focus, so the box being typed in has not
    // been left yet. Its rule runs here, before the values are read.
    m_rules->runFor(QApplication::focusWidget(), this);
    const RecipientValues v = valuesOf(p);
    std::optional<ApplyResult> applied;
    {
        // The block ends this guard before the message is shown and the focus is set; `applied`
        // stands outside it to carry the result out.
        const core::DisabledWindow work(this);
        applied = RecipientStore(m_db).apply(p, v, m_editMode, m_recipient);
    }
    const ApplyResult& r = *applied;
    Page& pg = m_pages[size_t(p)];
    setText(pg.txtShortName, r.shortName);
    setText(pg.txtFullName, r.fullName);
    platform::msgbox(r.outcome.text, platform::Buttons::Ok, r.outcome.title);
    switch (r.outcome.kind) {
    case Outcome::Refused: {
        // The editor stays open with what was typed, in either mode, and shows the refused box.
        QWidget* field = findChild<QWidget*>(QStringLiteral("txt") + protocolWord(p) + r.outcome.field);
        // Text boxes are tried first, then lists: a field "Carrier" has no "txt" box and is found
        // under "cmb". If neither exists, the focus stays put.
        if (!field)
            field = findChild<QWidget*>(QStringLiteral("cmb") + protocolWord(p) + r.outcome.field);
        if (field) {
            // A refused Max Chars, for example, stands on the Advanced page, which must come
            // forward first: its frame may be disabled until then, and setPage() moves the focus
            // itself.
            if (pg.fraAdv->isAncestorOf(field) && m_current != int(p) + kAdvancedOffset) {
                setCaption(true);
                setPage(int(p) + kAdvancedOffset);
            }
            // The short name is disabled in edit mode and is passed over here.
            if (field->isEnabledTo(this))
                field->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    case Outcome::Gone: reject(); return;
    case Outcome::Done:
        if (m_editMode) {
            accept();
            return;
        }
        clearNames();
        if (m_current < kAdvancedOffset)
            m_pages[size_t(m_current)].txtFullName->setFocus(Qt::OtherFocusReason);
        return;
    }
}

// Carrier, type, maximum, priority and options stay, ready for the next recipient to be added.
void frmAddRecipient::clearNames()
{
    for (Protocol p : kAll) {
        Page& pg = m_pages[size_t(p)];
        for (QLineEdit* box : {pg.txtShortName, pg.txtFullName, pg.txtAddress, pg.txtComment1, pg.txtComment2})
            box->clear();
    }
}

// accept() and reject() both end in this virtual method, so saving, cancelling and Escape all pass
// through the refresh.
void frmAddRecipient::done(int result)
{
    // Whatever closed it: the main window's lists and the registry's names show the directory as
    // it now is.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    platform::do_events();
    core::refresh_users();
    core::export_recipient_names();
    QApplication::restoreOverrideCursor();
    DialogFrame::done(result);
}

}  // namespace recipients
