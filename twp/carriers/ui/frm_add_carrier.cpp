/*
 * Shows the editor that adds a carrier or changes a stored one, as a stack with a basic and an
 * Advanced page for each protocol. Construction builds the pages, fills them with start values
 * and, in edit mode, lays the decoded row over them. From then on setPage moves between pages and
 * keeps the protocol lists in step, while the box rules tidy texts and copy name and priority to
 * the other pages. Apply gathers one protocol's values, saves them through CarrierStore and either
 * closes the window or points at the refused box.
 */
#include "twp/carriers/ui/frm_add_carrier.h"

#include "platform/seams/prompt.h"
#include "twp/carriers/carrier_rules.h"
#include "twp/carriers/carrier_store.h"
#include "twp/carriers/ui/editor_parts.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/window_factories.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <optional>

namespace carriers {

namespace {

// The order must follow the numeric values of Protocol, because captions, stack pages and page
// numbers all rely on it. Smtp stands at index 3 here, so entry 3 of each protocol list and stack
// page 3 must both be int(Protocol::Smtp).
const Protocol kAll[] = {Protocol::Fax, Protocol::FaxSrv, Protocol::Gsmat, Protocol::Smtp, Protocol::Snpp,
                         Protocol::Tap, Protocol::Tone,   Protocol::Ucp,   Protocol::Wctp};

}  // namespace

frmAddCarrier::frmAddCarrier(platform::db::Database& db, bool editMode, const QString& carrier, QWidget* parent)
    : DialogFrame(parent, QStringLiteral("Add Carrier")), m_db(db), m_editMode(editMode), m_carrier(carrier)
{
    setObjectName(QStringLiteral("frmAddCarrier"));
    // Has to exist before build(), which registers the box rules with it.
    m_rules = new FocusRules(this);
    build();
    loadStartValues();
    if (m_editMode)
        loadCarrier(carrier);
    else
        setPage(int(Protocol::Smtp));
    // The window opens with the focus in its first box: Name, or the protocol list where the name
    // of an edited carrier cannot change. Only later page changes move it to the protocol list.
    const Page& pg = m_pages[std::size_t(protocolAt(m_current))];
    (pg.txtName->isEnabled() ? static_cast<QWidget*>(pg.txtName) : pg.cmbProtocol)->setFocus(Qt::OtherFocusReason);
    // While the window is hidden, setPage returns before its focus and default steps, and
    // disableFrames has cleared the defaults, so the first page gets its default button here.
    pg.btnApply->setDefault(true);
    m_loading = false;
}

frmAddCarrier::frmAddCarrier(const core::WindowContext& context)
    : frmAddCarrier(core::global_db(), false, QString(), context.owner)
{
}

// Looks the carrier up before building anything. When the row is gone the user is told and the
// result is null, so the caller must test it; otherwise the new window is returned without being
// shown.
frmAddCarrier* frmAddCarrier::openEdit(platform::db::Database& db, const QString& carrier, QWidget* parent)
{
    if (!CarrierStore(db).find(carrier)) {
        platform::msgbox(QStringLiteral("The carrier %1 no longer exists").arg(carrier), platform::Buttons::Ok,
                         QStringLiteral("Carrier Not Found"));
        return nullptr;
    }
    return new frmAddCarrier(db, true, carrier, parent);
}

void frmAddCarrier::build()
{
    // Every page carries its own buttons (Enter presses the shown page's default), so the frame's
    // row of buttons stays empty.
    button_box()->hide();
    tabAddCarrier = new QStackedWidget(this);
    tabAddCarrier->setObjectName(QStringLiteral("tabAddCarrier"));
    body()->addWidget(tabAddCarrier);
    for (Protocol p : kAll) {
        Page& pg = m_pages[std::size_t(p)];
        // Created without a parent; addWidget below hands both frames to the stack, which owns
        // them from then on.
        pg.fra = new QFrame;
        pg.fraAdv = new QFrame;
    }
    // Basic pages first, then the Advanced ones, so the stack's index is the page number.
    for (Protocol p : kAll)
        buildPage(p);
    for (Protocol p : kAll)
        tabAddCarrier->addWidget(m_pages[std::size_t(p)].fra);
    // With nine protocols the basic pages take stack indexes 0 to 8 and the Advanced ones 9 to 17,
    // so kAdvancedOffset has to match the length of kAll.
    for (Protocol p : kAll)
        tabAddCarrier->addWidget(m_pages[std::size_t(p)].fraAdv);
    // One label width on every page, so the fields stay in one column whichever page is shown.
    int widest = 0;
    // Searched only after the frames have joined the stack, since before that the labels are not
    // its descendants. The buddy test below picks the labels made by formRow.
    const QList<QLabel*> labels = tabAddCarrier->findChildren<QLabel*>();
    for (const QLabel* l : labels)
        if (l->buddy())
            widest = qMax(widest, l->sizeHint().width());
    for (QLabel* l : labels)
        if (l->buddy())
            l->setMinimumWidth(widest);
}

// Builds both frames of one protocol and connects their boxes. Protocol list, name, max chars and
// priority exist for each protocol; the other box pointers are set only where the protocol has
// such a box, so code that works on any protocol must test them before use.
void frmAddCarrier::buildPage(Protocol p)
{
    Page& pg = m_pages[std::size_t(p)];
    const QString w = protocolWord(p);
    // Kind, protocol word and role make the object name: "txt", the word "Smtp" and "MaxChars"
    // give txtSmtpMaxChars. apply() finds a refused box by the same pattern, and formRow drops the
    // first three characters to name the label, so a kind must be three letters long.
    const auto name = [&](const char* kind, const char* role) { return QLatin1String(kind) + w + QLatin1String(role); };

    // Basic page.
    pg.fra->setObjectName(QStringLiteral("fra") + w);
    pg.fra->setAccessibleName(protocolCaption(p));
    auto* basic = new QVBoxLayout(pg.fra);
    auto* form = new QFormLayout;
    basic->addLayout(form);
    pg.txtName = lineBox(name("txt", "Name"), pg.fra);
    pg.txtName->setToolTip(kCarrierNameCharacters);
    formRow(form, QStringLiteral("Name"), pg.txtName);
    QStringList captions;
    for (Protocol q : kAll)
        captions << protocolCaption(q);
    // Filled in kAll order, so the chosen index is the number of the protocol's basic page.
    pg.cmbProtocol = listBox(name("cmb", "Protocol"), captions, false, pg.fra);
    formRow(form, QStringLiteral("Protocol"), pg.cmbProtocol);
    // txtEndpoint holds the domain, the host or the phone number, whichever the protocol needs.
    // Protocols that reach the default branch have no such box.
    switch (p) {
    case Protocol::Smtp: {
        pg.cmbPort = listBox("cmbSmtpPort", smtpPortEntries(), true, pg.fra);
        formRow(form, "Port", pg.cmbPort);
        pg.txtEndpoint = lineBox("txtSmtpDomain", pg.fra);
        formRow(form, "Domain", pg.txtEndpoint);
        pg.optDirect = new QRadioButton("Deliver directly to destination server", pg.fra);
        pg.optDirect->setObjectName("optSmtpDirect");
        pg.optRelay = new QRadioButton("Deliver through local/ISP mail server", pg.fra);
        pg.optRelay->setObjectName("optSmtpRelay");
        auto* group = new QButtonGroup(pg.fra);
        group->addButton(pg.optDirect);
        group->addButton(pg.optRelay);
        form->addRow(pg.optDirect);
        form->addRow(pg.optRelay);
        pg.txtRelayServer = lineBox("txtSmtpRelayServer", pg.fra);
        formRow(form, "Relay Server", pg.txtRelayServer);
        // toggled fires both when relay is chosen and when it is given up, so the direct button
        // needs no connection of its own.
        connect(pg.optRelay, &QRadioButton::toggled, this, [this, p] { relayChosen(p); });
        break;
    }
    case Protocol::Snpp:
        pg.txtEndpoint = lineBox("txtSnppHost", pg.fra);
        formRow(form, "Host", pg.txtEndpoint);
        break;
    case Protocol::Tap:
    case Protocol::Ucp:
        pg.txtEndpoint = lineBox(name("txt", "PhoneNumber"), pg.fra);
        formRow(form, "Phone #", pg.txtEndpoint);
        break;
    case Protocol::Wctp:
        pg.txtEndpoint = lineBox("txtWctpHost", pg.fra);
        formRow(form, "Host", pg.txtEndpoint);
        break;
    default: break;
    }
    pg.btnAdv = pageButton(name("btn", "Adv"), "Advanced", pg.fra);
    basic->addWidget(pg.btnAdv, 0, Qt::AlignHCenter);
    basic->addStretch();
    auto* buttons = new QHBoxLayout;
    pg.btnApply = pageButton(name("btn", "Apply"), "Apply", pg.fra);
    pg.btnCancel = pageButton(name("btn", "Cancel"), "Close", pg.fra);
    buttons->addStretch();
    buttons->addWidget(pg.btnApply);
    buttons->addWidget(pg.btnCancel);
    basic->addLayout(buttons);

    // Advanced page.
    pg.fraAdv->setObjectName(QStringLiteral("fra") + w + QStringLiteral("Adv"));
    pg.fraAdv->setAccessibleName(protocolCaption(p) + QStringLiteral(" Advanced"));
    auto* adv = new QVBoxLayout(pg.fraAdv);
    auto* advForm = new QFormLayout;
    adv->addLayout(advForm);
    QWidget* f = pg.fraAdv;
    // Each of these small builders appends its row at once, so the order of the calls in the
    // switch below is the order of the fields on the page.
    const auto maxChars = [&] {
        pg.txtMaxChars = lineBox(name("txt", "MaxChars"), f);
        formRow(advForm, "Max Chars", pg.txtMaxChars);
    };
    const auto priority = [&] {
        pg.txtPriority = lineBox(name("txt", "Priority"), f);
        formRow(advForm, "Priority", pg.txtPriority);
    };
    const auto msgLimit = [&] {
        pg.txtMsgLimit = lineBox(name("txt", "MsgLimit"), f);
        formRow(advForm, "Msg Limit", pg.txtMsgLimit);
    };
    const auto auth = [&] {
        pg.cmbAuthType = listBox(name("cmb", "AuthType"), authEntries(p), false, f);
        formRow(advForm, "Auth Type", pg.cmbAuthType);
    };
    const auto password = [&] {
        pg.txtPassword = lineBox(name("txt", "Password"), f, true);
        formRow(advForm, "Password", pg.txtPassword);
    };
    const auto init = [&](const QStringList& entries) {
        pg.cmbInitString = listBox(name("cmb", "InitString"), entries, true, f);
        formRow(advForm, "Init String", pg.cmbInitString);
    };
    const auto serial = [&] {
        pg.cmbBaud = listBox(name("cmb", "Baud"), baudEntries(), true, f);
        formRow(advForm, "Baud", pg.cmbBaud);
        pg.cmbParity = listBox(name("cmb", "Parity"), parityEntries(), false, f);
        formRow(advForm, "Parity", pg.cmbParity);
        pg.cmbDataBits = listBox(name("cmb", "DataBits"), dataBitsEntries(), false, f);
        formRow(advForm, "Data Bits", pg.cmbDataBits);
        pg.cmbStopBits = listBox(name("cmb", "StopBits"), stopBitsEntries(), false, f);
        formRow(advForm, "Stop Bits", pg.cmbStopBits);
    };
    // In each case advFocus is the first box of the page; setPage gives it the focus when the
    // Advanced page opens.
    switch (p) {
    case Protocol::Fax:
        pg.cmbFaxClass = listBox("cmbFaxClass", faxClassEntries(), true, f);
        formRow(advForm, "Fax Class", pg.cmbFaxClass);
        init(faxInitEntries());
        maxChars();
        priority();
        pg.advFocus = pg.cmbFaxClass;
        break;
    case Protocol::FaxSrv:
        maxChars();
        priority();
        pg.advFocus = pg.txtMaxChars;
        break;
    case Protocol::Gsmat:
        serial();
        init(modemInitEntries());
        maxChars();
        msgLimit();
        priority();
        pg.advFocus = pg.cmbBaud;
        break;
    case Protocol::Smtp:
        maxChars();
        priority();
        auth();
        pg.txtUsername = lineBox("txtSmtpUsername", f);
        formRow(advForm, "Username", pg.txtUsername);
        password();
        pg.advFocus = pg.txtMaxChars;
        break;
    case Protocol::Snpp:
        pg.cmbPort = listBox("cmbSnppPort", snppPortEntries(), true, f);
        formRow(advForm, "Port", pg.cmbPort);
        maxChars();
        msgLimit();
        priority();
        auth();
        password();
        pg.advFocus = pg.cmbPort;
        break;
    case Protocol::Tap:
    case Protocol::Ucp:
        serial();
        init(modemInitEntries());
        maxChars();
        msgLimit();
        priority();
        auth();
        password();
        pg.advFocus = pg.cmbBaud;
        break;
    case Protocol::Tone:
        init(modemInitEntries());
        maxChars();
        priority();
        pg.txtWaitString = lineBox("txtToneWaitString", f);
        formRow(advForm, "Wait String", pg.txtWaitString);
        pg.advFocus = pg.cmbInitString;
        break;
    case Protocol::Wctp:
        pg.cmbSendMethod = listBox("cmbWctpSendMethod", sendMethodEntries(), false, f);
        formRow(advForm, "Send Method", pg.cmbSendMethod);
        pg.cmbPort = listBox("cmbWctpPort", wctpPortEntries(), true, f);
        formRow(advForm, "Port", pg.cmbPort);
        maxChars();
        priority();
        auth();
        pg.txtUsername = lineBox("txtWctpUsername", f);
        formRow(advForm, "Username", pg.txtUsername);
        password();
        pg.advFocus = pg.cmbSendMethod;
        break;
    }
    adv->addStretch();
    pg.btnAdvClose = pageButton(name("btn", "AdvClose"), "Back", f);
    adv->addWidget(pg.btnAdvClose, 0, Qt::AlignHCenter);

    // Wiring: page changes and buttons.
    connect(pg.cmbProtocol, &QComboBox::currentIndexChanged, this, [this](int i) {
        // An index of -1 means no entry and names no page. The list was filled before this
        // connection was made, so building it turns no page.
        if (i >= 0)
            setPage(i);
    });
    connect(pg.btnAdv, &QPushButton::clicked, this, [this, p] {
        // setPage leaves the window title alone, so each step to or from an Advanced page sets it
        // as well.
        updateCaption(true);
        setPage(int(p) + kAdvancedOffset);
    });
    connect(pg.btnAdvClose, &QPushButton::clicked, this, [this, p] {
        updateCaption(false);
        setPage(int(p));
    });
    connect(pg.btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(pg.btnApply, &QPushButton::clicked, this, [this, p] { apply(p); });

    // Field rules, on leaving a box.
    addRule(pg.txtName, [this, p] {
        Page& g = m_pages[std::size_t(p)];
        // Cut first, so that the other pages receive the shortened name.
        setTextOf(g.txtName, cutRule(g.txtName->text(), kNameWidth));
        copyName(p);
    });
    addRule(pg.txtMaxChars, [this, p] {
        QLineEdit* b = m_pages[std::size_t(p)].txtMaxChars;
        setTextOf(b, rangeRule(b->text(), RangeKind::MaxChars));
    });
    if (pg.txtMsgLimit)
        addRule(pg.txtMsgLimit, [this, p] {
            QLineEdit* b = m_pages[std::size_t(p)].txtMsgLimit;
            setTextOf(b, rangeRule(b->text(), RangeKind::MsgLimit));
        });
    if (pg.cmbBaud)
        addRule(pg.cmbBaud, [this, p] {
            QComboBox* b = m_pages[std::size_t(p)].cmbBaud;
            setTextOf(b, rangeRule(b->currentText(), RangeKind::Baud));
        });
    if (pg.cmbPort) {
        // The Smtp port is only trimmed on leaving the box; the Snpp and Wctp ports go through the
        // range rule.
        if (p == Protocol::Smtp)
            addRule(pg.cmbPort, [this, p] {
                QComboBox* b = m_pages[std::size_t(p)].cmbPort;
                setTextOf(b, b->currentText().trimmed());
            });
        else
            addRule(pg.cmbPort, [this, p] {
                QComboBox* b = m_pages[std::size_t(p)].cmbPort;
                setTextOf(b, rangeRule(b->currentText(), RangeKind::Port));
            });
    }
    // These boxes share one width limit. Entries the protocol lacks are null and skipped, and
    // textOf and setTextOf let the same rule serve both text boxes and editable lists.
    for (QWidget* cut80 : std::initializer_list<QWidget*>{pg.cmbInitString, pg.txtEndpoint, pg.txtRelayServer})
        if (cut80)
            addRule(cut80, [this, cut80] { setTextOf(cut80, cutRule(textOf(cut80), kTextWidth)); });
    for (QLineEdit* credential : {pg.txtUsername, pg.txtPassword}) {
        if (!credential)
            continue;
        addRule(credential, [this, p, credential] {
            setTextOf(credential, cutRule(credential->text(), kTextWidth));
            // Only Smtp adjusts its auth type to the credentials; the Wctp, Snpp, Tap and Ucp
            // choices stay as the user set them. The list is not editable, so a text without a
            // matching entry changes nothing.
            if (p == Protocol::Smtp) {
                QComboBox* authBox = m_pages[std::size_t(p)].cmbAuthType;
                authBox->setCurrentText(smtpAuthAfterCredentials(authBox->currentText(), credential->text()));
            }
        });
    }
    if (pg.txtWaitString)
        addRule(pg.txtWaitString, [this, p] {
            QLineEdit* b = m_pages[std::size_t(p)].txtWaitString;
            setTextOf(b, cutRule(b->text(), kWaitStringWidth));
        });
    if (p == Protocol::FaxSrv) {
        // This one box keeps its range while the user types; a copy into it from another page
        // runs it nested once, and an equal text emits nothing, which ends the chain.
        connect(pg.txtPriority, &QLineEdit::textChanged, this, [this] { faxSrvPriorityChanged(); });
    } else {
        // On the other pages the priority is brought into range and copied only when the box is
        // left. The copy also reaches the FaxSrv box, whose own handler then runs.
        addRule(pg.txtPriority, [this, p] {
            QLineEdit* b = m_pages[std::size_t(p)].txtPriority;
            setTextOf(b, rangeRule(b->text(), RangeKind::Priority));
            copyPriority(p);
        });
    }
}

void frmAddCarrier::addRule(QWidget* box, std::function<void()> rule) { m_rules->add(box, std::move(rule)); }

// Gives an empty text for null and for a widget that is neither a text box nor a list.
QString frmAddCarrier::textOf(QWidget* w) const
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    return {};
}

// Lists are changed through setEditText, which has an effect only on editable ones, so fixed lists
// such as parity or auth type must not be set through here.
void frmAddCarrier::setTextOf(QWidget* w, const QString& text)
{
    // An equal text is no change: the caret stays and no handler runs.
    if (textOf(w) == text)
        return;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setEditText(text);
}

void frmAddCarrier::copyName(Protocol from)
{
    const QString text = m_pages[std::size_t(from)].txtName->text();
    for (Protocol p : kAll)
        if (p != from)
            setTextOf(m_pages[std::size_t(p)].txtName, text);
}

void frmAddCarrier::copyPriority(Protocol from)
{
    // The source is read again for each page: setting the FaxSrv box runs its handler, which may
    // change the text and copy it back into the source box, and the pages after it should get that
    // newer text.
    for (Protocol p : kAll)
        if (p != from)
            setTextOf(m_pages[std::size_t(p)].txtPriority, m_pages[std::size_t(from)].txtPriority->text());
}

void frmAddCarrier::faxSrvPriorityChanged()
{
    QLineEdit* b = m_pages[std::size_t(Protocol::FaxSrv)].txtPriority;
    setTextOf(b, rangeRule(b->text(), RangeKind::Priority));  // a change runs this once more, nested
    // If the line above changed the text, the nested run has already made the copies, so here the
    // texts are equal and nothing more is emitted.
    copyPriority(Protocol::FaxSrv);
}

// Turns the relay server box on or off with the choice. Its text stays in place while it is off,
// so switching back loses nothing, and valuesOf still reads it.
void frmAddCarrier::relayChosen(Protocol p)
{
    Page& pg = m_pages[std::size_t(p)];
    const bool relay = pg.optRelay->isChecked();
    pg.txtRelayServer->setEnabled(relay);
    pg.txtRelayServer->setBackgroundRole(relay ? QPalette::Base : QPalette::Button);
}

void frmAddCarrier::loadStartValues()
{
    for (Protocol p : kAll) {
        showValues(p, startValues(p));
        if (p == Protocol::Smtp)
            relayChosen(p);
    }
    // Walks through the basic pages and leaves the last one current. The constructor then goes on
    // to Smtp in add mode, and loadCarrier to the page of the row it finds.
    for (int i = 0; i < kProtocolCount; ++i)
        setPage(i);
}

// Must run after loadStartValues: the row's fields go only to the page of its own protocol, while
// the other pages keep their start values and take over just the name and priority. A user who
// switches protocol therefore starts from that protocol's defaults under the same carrier name.
void frmAddCarrier::loadCarrier(const QString& carrier)
{
    setWindowTitle(QStringLiteral("Edit Carrier"));
    for (Protocol p : kAll)
        m_pages[std::size_t(p)].txtName->setEnabled(false);
    const auto row = CarrierStore(m_db).find(carrier);
    if (!row) {
        // The row can vanish between the look-up in openEdit and this second one.
        m_gone = true;
        return;
    }
    const Decoded d = decode(*row);
    for (Protocol p : kAll)
        m_pages[std::size_t(p)].txtName->setText(d.values.name);
    for (Protocol p : kAll)
        m_pages[std::size_t(p)].txtPriority->setText(d.values.priority);
    // Without a known protocol the other fields have no page to go to: only name and priority come
    // from the row, and the rest of the Smtp page keeps its start values.
    if (!d.protocol) {
        setPage(int(Protocol::Smtp));
        platform::msgbox(
            QStringLiteral("The carrier %1 is stored with the protocol code \"%2\", which this editor does "
                           "not know. Apply saves it with the protocol shown.")
                .arg(carrier, row->tw_dial_type),
            platform::Buttons::Ok, QStringLiteral("Edit Carrier"));
        return;
    }
    // A changed index already turns the page through the list's signal. The setPage call that
    // follows then finds the page current and returns at once.
    m_pages[std::size_t(*d.protocol)].cmbProtocol->setCurrentIndex(int(*d.protocol));
    setPage(int(*d.protocol));
    PageValues v = d.values;
    // Read back from the box, not taken from the row: filling the FaxSrv box above runs its range
    // rule, which can alter the text there and on other pages, and showValues should not undo
    // that.
    v.priority = m_pages[std::size_t(*d.protocol)].txtPriority->text();
    showValues(*d.protocol, v);
}

// Writes the values as they come. Most box rules wait for a loss of focus, so a stored text
// outside its range stays visible until the user leaves the box; the FaxSrv priority is the
// exception and is checked as soon as it changes.
void frmAddCarrier::showValues(Protocol p, const PageValues& v)
{
    Page& pg = m_pages[std::size_t(p)];
    pg.txtName->setText(v.name);
    pg.txtPriority->setText(v.priority);
    pg.txtMaxChars->setText(v.maxChars);
    if (pg.txtEndpoint)
        pg.txtEndpoint->setText(v.endpoint);
    if (pg.cmbPort)
        pg.cmbPort->setEditText(v.port);
    if (pg.cmbInitString)
        pg.cmbInitString->setEditText(v.initString);
    if (pg.txtMsgLimit)
        pg.txtMsgLimit->setText(v.msgLimit);
    // The four serial lists are built together, so this one test covers them all.
    if (pg.cmbBaud) {
        pg.cmbBaud->setEditText(v.baud);
        // On these fixed lists a text that matches no entry leaves the present choice standing.
        pg.cmbParity->setCurrentText(v.parity);
        pg.cmbDataBits->setCurrentText(v.dataBits);
        pg.cmbStopBits->setCurrentText(v.stopBits);
    }
    if (pg.cmbFaxClass) {
        // Choosing an index also replaces the text, and -1 empties it, so a free text has to be
        // set afterwards.
        pg.cmbFaxClass->setCurrentIndex(v.faxClassIndex);
        if (v.faxClassIndex < 0)
            pg.cmbFaxClass->setEditText(v.faxClassText);
    }
    if (pg.cmbAuthType)
        pg.cmbAuthType->setCurrentText(v.authType);
    if (pg.txtUsername)
        pg.txtUsername->setText(v.username);
    if (pg.txtPassword)
        pg.txtPassword->setText(v.password);
    if (pg.optRelay) {
        (v.relayMail ? pg.optRelay : pg.optDirect)->setChecked(true);
        pg.txtRelayServer->setText(v.relayServer);
        // toggled is silent when the button already had this state, so the relay box is brought
        // into line explicitly.
        relayChosen(p);
    }
    if (pg.txtWaitString)
        pg.txtWaitString->setText(v.waitString);
    if (pg.cmbSendMethod)
        pg.cmbSendMethod->setCurrentText(v.sendMethod);
}

PageValues frmAddCarrier::valuesOf(Protocol p) const
{
    const Page& pg = m_pages[std::size_t(p)];
    // Starting from the protocol's start values gives a defined value to each field that has no
    // box on these pages.
    PageValues v = startValues(p);
    v.name = pg.txtName->text();
    v.priority = pg.txtPriority->text();
    v.maxChars = pg.txtMaxChars->text();
    if (pg.txtEndpoint)
        v.endpoint = pg.txtEndpoint->text();
    if (pg.cmbPort)
        v.port = pg.cmbPort->currentText();
    if (pg.cmbInitString)
        v.initString = pg.cmbInitString->currentText();
    if (pg.txtMsgLimit)
        v.msgLimit = pg.txtMsgLimit->text();
    if (pg.cmbBaud) {
        v.baud = pg.cmbBaud->currentText();
        v.parity = pg.cmbParity->currentText();
        v.dataBits = pg.cmbDataBits->currentText();
        v.stopBits = pg.cmbStopBits->currentText();
    }
    if (pg.cmbFaxClass) {
        // A typed text that is not the chosen entry counts as no entry chosen.
        const int i = pg.cmbFaxClass->currentIndex();
        // Typing over a chosen entry leaves the list's index where it was. With entry 1 chosen and
        // its text then altered, currentIndex() is still 1 but the texts differ, so the index is
        // reported as -1 and the typed text counts.
        const bool chosen = i >= 0 && pg.cmbFaxClass->itemText(i) == pg.cmbFaxClass->currentText();
        v.faxClassIndex = chosen ? i : -1;
        v.faxClassText = pg.cmbFaxClass->currentText();
    }
    if (pg.cmbAuthType)
        v.authType = pg.cmbAuthType->currentText();
    if (pg.txtUsername)
        v.username = pg.txtUsername->text();
    if (pg.txtPassword)
        v.password = pg.txtPassword->text();
    if (pg.optRelay) {
        v.relayMail = pg.optRelay->isChecked();
        v.relayServer = pg.txtRelayServer->text();
    }
    if (pg.txtWaitString)
        v.waitString = pg.txtWaitString->text();
    if (pg.cmbSendMethod)
        v.sendMethod = pg.cmbSendMethod->currentText();
    return v;
}

void frmAddCarrier::keyPressEvent(QKeyEvent* e)
{
    // No button of this window answers Escape: a slip of the key must not drop what was typed.
    // "Close" and the close box end it.
    if (e->matches(QKeySequence::Cancel)) {
        e->accept();
        return;
    }
    DialogFrame::keyPressEvent(e);
}

void frmAddCarrier::setPage(int page)
{
    if (page == m_current)
        return;
    // Set before the lists are touched: their signals call setPage again with the same number, and
    // the test above ends that nested call.
    m_current = page;
    tabAddCarrier->setCurrentIndex(page);
    disableFrames();
    // The remainder gives the protocol for both halves of the stack: with nine protocols the
    // Advanced page 12 gives 12 % 9 = 3, Smtp. An Advanced page must be opened from its own basic
    // page; if the lists stood on another protocol, their signal would turn to the basic page
    // instead.
    for (Protocol p : kAll)
        m_pages[std::size_t(p)].cmbProtocol->setCurrentIndex(page % kProtocolCount);
    if (!isVisible())
        return;
    const Page& pg = m_pages[std::size_t(protocolAt(page))];
    const bool advanced = page >= kAdvancedOffset;
    (advanced ? pg.advFocus : static_cast<QWidget*>(pg.cmbProtocol))->setFocus(Qt::OtherFocusReason);
    (advanced ? pg.btnAdvClose : pg.btnApply)->setDefault(true);
}

// Enables only the current frame, so m_current must be up to date before the call. Clearing the
// defaults on all pages lets the caller name a single button for Enter.
void frmAddCarrier::disableFrames()
{
    for (Protocol p : kAll) {
        Page& pg = m_pages[std::size_t(p)];
        pg.fra->setEnabled(m_current == int(p));
        pg.fraAdv->setEnabled(m_current == int(p) + kAdvancedOffset);
        pg.btnApply->setDefault(false);
        pg.btnAdvClose->setDefault(false);
    }
}

void frmAddCarrier::updateCaption(bool advanced)
{
    const QString base = m_editMode ? QStringLiteral("Edit Carrier") : QStringLiteral("Add Carrier");
    setWindowTitle(advanced ? base + QStringLiteral(" - Advanced") : base);
}

void frmAddCarrier::apply(Protocol p)
{
    // Enter may press Apply while a box is still being typed in: its rule runs first.
    m_rules->runFor(QApplication::focusWidget(), this);
    // Read after the rule has run, so the save gets the tidied text. The values come from both the
    // basic and the Advanced page of the protocol.
    const PageValues v = valuesOf(p);
    std::optional<Outcome> saved;
    {
        // Held only for the save: the window must be usable again before a refused box can take
        // the focus below.
        const core::DisabledWindow work(this);
        saved = CarrierStore(m_db).save(p, v, m_editMode, m_carrier);
    }
    const Outcome& o = *saved;
    if (o.kind == Outcome::Refused) {
        platform::msgbox(o.text, platform::Buttons::Ok, o.title);
        // Point at the refused box, on whichever of the page's two pages it stands.
        Page& pg = m_pages[std::size_t(p)];
        // A refused "MaxChars" on the Smtp page is found as txtSmtpMaxChars. A refused "Port" has
        // no text box and is found as cmbSmtpPort by the second search. With an empty field name
        // neither search names a box, and the message alone has to do.
        QWidget* field = findChild<QWidget*>(QStringLiteral("txt") + protocolWord(p) + o.field);
        if (!field)
            field = findChild<QWidget*>(QStringLiteral("cmb") + protocolWord(p) + o.field);
        if (field) {
            // Apply sits on the basic page, so a box on the Advanced one is in a disabled frame
            // and needs the page turned before it can take the focus.
            if (pg.fraAdv->isAncestorOf(field)) {
                updateCaption(true);
                setPage(int(p) + kAdvancedOffset);
            }
            // A box can be off for its own reasons, such as Name in edit mode or the relay server
            // under direct delivery; the focus is then left alone.
            if (field->isEnabledTo(this))
                field->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    platform::msgbox(o.text, platform::Buttons::Ok, o.title);
    // Both remaining outcomes close the window, and the dialog's result tells them apart: accepted
    // when the row was written, rejected when it was gone.
    if (o.kind == Outcome::Done)
        accept();
    else
        reject();
}

}  // namespace carriers
