#include "twp/carriers/ui/frm_add_carrier.h"

#include "platform/seams/prompt.h"
#include "twp/carriers/carrier_rules.h"
#include "twp/carriers/carrier_store.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace carriers {

namespace {

const Protocol kAll[] = {Protocol::Fax,  Protocol::FaxSrv, Protocol::Gsmat, Protocol::Smtp, Protocol::Snpp,
                         Protocol::Tap,  Protocol::Tone,   Protocol::Ucp,   Protocol::Wctp};

QComboBox* combo(const QString& name, const QStringList& entries, bool editable, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    c->addItems(entries);
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

QLineEdit* box(const QString& name, QWidget* parent, bool password = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QPushButton* button(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);  // only the page's own button answers Enter
    return b;
}

// A row of a page: its label is the field's buddy, so the field carries the caption.
void row(QFormLayout* form, const QString& caption, QWidget* field)
{
    auto* label = new QLabel(caption, form->parentWidget());
    label->setObjectName(QStringLiteral("lbl") + field->objectName().mid(3));
    label->setBuddy(field);
    field->setAccessibleName(caption);
    form->addRow(label, field);
}

}  // namespace

frmAddCarrier::frmAddCarrier(twdb::Database& db, bool editMode, const QString& carrier, QWidget* parent)
    : DialogFrame(parent, QStringLiteral("Add Carrier")), m_db(db), m_editMode(editMode), m_carrier(carrier)
{
    setObjectName(QStringLiteral("frmAddCarrier"));
    build();
    loadStartValues();
    if (m_editMode)
        loadCarrier(carrier);
    else
        setPage(int(Protocol::Smtp));
    // The page's focus control and default button, as every later page change sets them.
    const Page& pg = m_pages[std::size_t(protocolAt(m_current))];
    pg.cmbProtocol->setFocus(Qt::OtherFocusReason);
    pg.btnApply->setDefault(true);
    m_loading = false;
}

frmAddCarrier::frmAddCarrier(const twui::WindowContext& context)
    : frmAddCarrier(TWNet::global_db(), false, QString(), context.owner)
{
}

frmAddCarrier* frmAddCarrier::openEdit(twdb::Database& db, const QString& carrier, QWidget* parent)
{
    if (!CarrierStore(db).find(carrier)) {
        tw::msgbox(QStringLiteral("The carrier %1 no longer exists").arg(carrier), tw::Buttons::Ok,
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
        pg.fra = new QFrame;
        pg.fraAdv = new QFrame;
    }
    // Basic pages first, then the Advanced ones, so the stack's index is the page number.
    for (Protocol p : kAll)
        buildPage(p);
    for (Protocol p : kAll)
        tabAddCarrier->addWidget(m_pages[std::size_t(p)].fra);
    for (Protocol p : kAll)
        tabAddCarrier->addWidget(m_pages[std::size_t(p)].fraAdv);
}

void frmAddCarrier::buildPage(Protocol p)
{
    Page& pg = m_pages[std::size_t(p)];
    const QString w = protocolWord(p);
    const auto name = [&](const char* kind, const char* role) { return QLatin1String(kind) + w + QLatin1String(role); };

    // Basic page.
    pg.fra->setObjectName(QStringLiteral("fra") + w);
    pg.fra->setAccessibleName(protocolCaption(p));
    auto* basic = new QVBoxLayout(pg.fra);
    auto* form = new QFormLayout;
    basic->addLayout(form);
    pg.txtName = box(name("txt", "Name"), pg.fra);
    row(form, QStringLiteral("Name"), pg.txtName);
    QStringList captions;
    for (Protocol q : kAll)
        captions << protocolCaption(q);
    pg.cmbProtocol = combo(name("cmb", "Protocol"), captions, false, pg.fra);
    row(form, QStringLiteral("Protocol"), pg.cmbProtocol);
    switch (p) {
    case Protocol::Smtp: {
        pg.cmbPort = combo("cmbSmtpPort", smtpPortEntries(), true, pg.fra);
        row(form, "Port", pg.cmbPort);
        pg.txtEndpoint = box("txtSmtpDomain", pg.fra);
        row(form, "Domain", pg.txtEndpoint);
        pg.optDirect = new QRadioButton("Deliver directly to destination server", pg.fra);
        pg.optDirect->setObjectName("optSmtpDirect");
        pg.optRelay = new QRadioButton("Deliver through local/ISP mail server", pg.fra);
        pg.optRelay->setObjectName("optSmtpRelay");
        auto* group = new QButtonGroup(pg.fra);
        group->addButton(pg.optDirect);
        group->addButton(pg.optRelay);
        form->addRow(pg.optDirect);
        form->addRow(pg.optRelay);
        pg.txtRelayServer = box("txtSmtpRelayServer", pg.fra);
        row(form, "Relay Server", pg.txtRelayServer);
        connect(pg.optRelay, &QRadioButton::toggled, this, [this, p] { relayChosen(p); });
        break;
    }
    case Protocol::Snpp:
        pg.txtEndpoint = box("txtSnppHost", pg.fra);
        row(form, "Host", pg.txtEndpoint);
        break;
    case Protocol::Tap:
    case Protocol::Ucp:
        pg.txtEndpoint = box(name("txt", "PhoneNumber"), pg.fra);
        row(form, "Phone #", pg.txtEndpoint);
        break;
    case Protocol::Wctp:
        pg.txtEndpoint = box("txtWctpHost", pg.fra);
        row(form, "Host", pg.txtEndpoint);
        break;
    default: break;
    }
    pg.btnAdv = button(name("btn", "Adv"), "Advanced", pg.fra);
    basic->addWidget(pg.btnAdv, 0, Qt::AlignHCenter);
    basic->addStretch();
    auto* buttons = new QHBoxLayout;
    pg.btnCancel = button(name("btn", "Cancel"), "Close", pg.fra);
    pg.btnApply = button(name("btn", "Apply"), "Apply", pg.fra);
    buttons->addStretch();
    buttons->addWidget(pg.btnCancel);
    buttons->addWidget(pg.btnApply);
    basic->addLayout(buttons);

    // Advanced page.
    pg.fraAdv->setObjectName(QStringLiteral("fra") + w + QStringLiteral("Adv"));
    pg.fraAdv->setAccessibleName(protocolCaption(p) + QStringLiteral(" Advanced"));
    auto* adv = new QVBoxLayout(pg.fraAdv);
    auto* advForm = new QFormLayout;
    adv->addLayout(advForm);
    QWidget* f = pg.fraAdv;
    const auto maxChars = [&] { pg.txtMaxChars = box(name("txt", "MaxChars"), f); row(advForm, "Max Chars", pg.txtMaxChars); };
    const auto priority = [&] { pg.txtPriority = box(name("txt", "Priority"), f); row(advForm, "Priority", pg.txtPriority); };
    const auto msgLimit = [&] { pg.txtMsgLimit = box(name("txt", "MsgLimit"), f); row(advForm, "Msg Limit", pg.txtMsgLimit); };
    const auto auth = [&] { pg.cmbAuthType = combo(name("cmb", "AuthType"), authEntries(p), false, f); row(advForm, "Auth Type", pg.cmbAuthType); };
    const auto password = [&] { pg.txtPassword = box(name("txt", "Password"), f, true); row(advForm, "Password", pg.txtPassword); };
    const auto init = [&](const QStringList& entries) {
        pg.cmbInitString = combo(name("cmb", "InitString"), entries, true, f);
        row(advForm, "Init String", pg.cmbInitString);
    };
    const auto serial = [&] {
        pg.cmbBaud = combo(name("cmb", "Baud"), baudEntries(), true, f);
        row(advForm, "Baud", pg.cmbBaud);
        pg.cmbParity = combo(name("cmb", "Parity"), parityEntries(), false, f);
        row(advForm, "Parity", pg.cmbParity);
        pg.cmbDataBits = combo(name("cmb", "DataBits"), dataBitsEntries(), false, f);
        row(advForm, "Data Bits", pg.cmbDataBits);
        pg.cmbStopBits = combo(name("cmb", "StopBits"), stopBitsEntries(), false, f);
        row(advForm, "Stop Bits", pg.cmbStopBits);
    };
    switch (p) {
    case Protocol::Fax:
        pg.cmbFaxClass = combo("cmbFaxClass", faxClassEntries(), true, f);
        row(advForm, "Fax Class", pg.cmbFaxClass);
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
        pg.txtUsername = box("txtSmtpUsername", f);
        row(advForm, "Username", pg.txtUsername);
        password();
        pg.advFocus = pg.txtMaxChars;
        break;
    case Protocol::Snpp:
        pg.cmbPort = combo("cmbSnppPort", snppPortEntries(), true, f);
        row(advForm, "Port", pg.cmbPort);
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
        pg.txtWaitString = box("txtToneWaitString", f);
        row(advForm, "Wait String", pg.txtWaitString);
        pg.advFocus = pg.cmbInitString;
        break;
    case Protocol::Wctp:
        pg.cmbSendMethod = combo("cmbWctpSendMethod", sendMethodEntries(), false, f);
        row(advForm, "Send Method", pg.cmbSendMethod);
        pg.cmbPort = combo("cmbWctpPort", wctpPortEntries(), true, f);
        row(advForm, "Port", pg.cmbPort);
        maxChars();
        priority();
        auth();
        pg.txtUsername = box("txtWctpUsername", f);
        row(advForm, "Username", pg.txtUsername);
        password();
        pg.advFocus = pg.cmbSendMethod;
        break;
    }
    adv->addStretch();
    pg.btnAdvClose = button(name("btn", "AdvClose"), "Back", f);
    adv->addWidget(pg.btnAdvClose, 0, Qt::AlignHCenter);

    // Wiring: page changes and buttons.
    connect(pg.cmbProtocol, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            setPage(i);
    });
    connect(pg.btnAdv, &QPushButton::clicked, this, [this, p] {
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
        setTextOf(g.txtName, cutRule(g.txtName->text(), kNameWidth));
        copyName(p);
    });
    addRule(pg.txtMaxChars, [this, p] { QLineEdit* b = m_pages[std::size_t(p)].txtMaxChars; setTextOf(b, rangeRule(b->text(), RangeKind::MaxChars)); });
    if (pg.txtMsgLimit)
        addRule(pg.txtMsgLimit, [this, p] { QLineEdit* b = m_pages[std::size_t(p)].txtMsgLimit; setTextOf(b, rangeRule(b->text(), RangeKind::MsgLimit)); });
    if (pg.cmbBaud)
        addRule(pg.cmbBaud, [this, p] { QComboBox* b = m_pages[std::size_t(p)].cmbBaud; setTextOf(b, rangeRule(b->currentText(), RangeKind::Baud)); });
    if (pg.cmbPort) {
        if (p == Protocol::Smtp)
            addRule(pg.cmbPort, [this, p] { QComboBox* b = m_pages[std::size_t(p)].cmbPort; setTextOf(b, b->currentText().trimmed()); });
        else
            addRule(pg.cmbPort, [this, p] { QComboBox* b = m_pages[std::size_t(p)].cmbPort; setTextOf(b, rangeRule(b->currentText(), RangeKind::Port)); });
    }
    for (QWidget* cut80 : std::initializer_list<QWidget*>{pg.cmbInitString, pg.txtEndpoint, pg.txtRelayServer})
        if (cut80)
            addRule(cut80, [this, cut80] { setTextOf(cut80, cutRule(textOf(cut80), kTextWidth)); });
    for (QLineEdit* credential : {pg.txtUsername, pg.txtPassword}) {
        if (!credential)
            continue;
        addRule(credential, [this, p, credential] {
            setTextOf(credential, cutRule(credential->text(), kTextWidth));
            if (p == Protocol::Smtp) {
                QComboBox* authBox = m_pages[std::size_t(p)].cmbAuthType;
                authBox->setCurrentText(smtpAuthAfterCredentials(authBox->currentText(), credential->text()));
            }
        });
    }
    if (pg.txtWaitString)
        addRule(pg.txtWaitString, [this, p] { QLineEdit* b = m_pages[std::size_t(p)].txtWaitString; setTextOf(b, cutRule(b->text(), kWaitStringWidth)); });
    if (p == Protocol::FaxSrv) {
        // This one box keeps its range while the user types; a copy into it from another page
        // runs it nested once, and an equal text emits nothing, which ends the chain.
        connect(pg.txtPriority, &QLineEdit::textChanged, this, [this] { faxSrvPriorityChanged(); });
    } else {
        addRule(pg.txtPriority, [this, p] {
            QLineEdit* b = m_pages[std::size_t(p)].txtPriority;
            setTextOf(b, rangeRule(b->text(), RangeKind::Priority));
            copyPriority(p);
        });
    }
}

void frmAddCarrier::addRule(QWidget* box, std::function<void()> rule)
{
    m_rules[box] = std::move(rule);
    box->installEventFilter(this);
    // An editable list's text box takes the focus itself; its loss runs the list's rule.
    if (auto* c = qobject_cast<QComboBox*>(box); c && c->lineEdit()) {
        m_rules[c->lineEdit()] = m_rules[box];
        c->lineEdit()->installEventFilter(this);
    }
}

bool frmAddCarrier::eventFilter(QObject* watched, QEvent* event)
{
    // editingFinished misses a box left unchanged and lists have no such signal, so the rules hang
    // on the loss of the focus itself, whatever takes it within the window.
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            const auto it = m_rules.find(watched);
            if (it != m_rules.end())
                it->second();
        }
    }
    return DialogFrame::eventFilter(watched, event);
}

void frmAddCarrier::runRuleOf(QWidget* focus)
{
    for (QWidget* w = focus; w && w != this; w = w->parentWidget()) {
        const auto it = m_rules.find(w);
        if (it != m_rules.end()) {
            it->second();
            return;
        }
    }
}

QString frmAddCarrier::textOf(QWidget* w) const
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    return {};
}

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
    for (Protocol p : kAll)
        if (p != from)
            setTextOf(m_pages[std::size_t(p)].txtPriority, m_pages[std::size_t(from)].txtPriority->text());
}

void frmAddCarrier::faxSrvPriorityChanged()
{
    QLineEdit* b = m_pages[std::size_t(Protocol::FaxSrv)].txtPriority;
    setTextOf(b, rangeRule(b->text(), RangeKind::Priority));  // a change runs this once more, nested
    copyPriority(Protocol::FaxSrv);
}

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
    for (int i = 0; i < kProtocolCount; ++i)
        setPage(i);
}

void frmAddCarrier::loadCarrier(const QString& carrier)
{
    setWindowTitle(QStringLiteral("Edit Carrier"));
    for (Protocol p : kAll)
        m_pages[std::size_t(p)].txtName->setEnabled(false);
    const auto row = CarrierStore(m_db).find(carrier);
    if (!row) {
        m_gone = true;
        return;
    }
    const Decoded d = decode(*row);
    for (Protocol p : kAll)
        m_pages[std::size_t(p)].txtName->setText(d.values.name);
    for (Protocol p : kAll)
        m_pages[std::size_t(p)].txtPriority->setText(d.values.priority);
    if (!d.protocol) {
        setPage(int(Protocol::Smtp));
        tw::msgbox(QStringLiteral("The carrier %1 is stored with the protocol code \"%2\", which this editor does "
                                  "not know. Apply saves it with the protocol shown.")
                       .arg(carrier, row->tw_dial_type),
                   tw::Buttons::Ok, QStringLiteral("Edit Carrier"));
        return;
    }
    m_pages[std::size_t(*d.protocol)].cmbProtocol->setCurrentIndex(int(*d.protocol));
    setPage(int(*d.protocol));
    PageValues v = d.values;
    v.priority = m_pages[std::size_t(*d.protocol)].txtPriority->text();
    showValues(*d.protocol, v);
}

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
    if (pg.cmbBaud) {
        pg.cmbBaud->setEditText(v.baud);
        pg.cmbParity->setCurrentText(v.parity);
        pg.cmbDataBits->setCurrentText(v.dataBits);
        pg.cmbStopBits->setCurrentText(v.stopBits);
    }
    if (pg.cmbFaxClass) {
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

void frmAddCarrier::setPage(int page)
{
    if (page == m_current)
        return;
    m_current = page;
    tabAddCarrier->setCurrentIndex(page);
    disableFrames();
    for (Protocol p : kAll)
        m_pages[std::size_t(p)].cmbProtocol->setCurrentIndex(page % kProtocolCount);
    if (!isVisible())
        return;
    const Page& pg = m_pages[std::size_t(protocolAt(page))];
    const bool advanced = page >= kAdvancedOffset;
    (advanced ? pg.advFocus : static_cast<QWidget*>(pg.cmbProtocol))->setFocus(Qt::OtherFocusReason);
    (advanced ? pg.btnAdvClose : pg.btnApply)->setDefault(true);
}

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
    runRuleOf(QApplication::focusWidget());
    const PageValues v = valuesOf(p);
    tabAddCarrier->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Outcome o = CarrierStore(m_db).save(p, v, m_editMode, m_carrier);
    QApplication::restoreOverrideCursor();
    if (o.kind == Outcome::Refused) {
        tabAddCarrier->setEnabled(true);
        tw::msgbox(o.text, tw::Buttons::Ok, o.title);
        // Point at the refused box, on whichever of the page's two pages it stands.
        Page& pg = m_pages[std::size_t(p)];
        QWidget* field = findChild<QWidget*>(QStringLiteral("txt") + protocolWord(p) + o.field);
        if (!field)
            field = findChild<QWidget*>(QStringLiteral("cmb") + protocolWord(p) + o.field);
        if (field) {
            if (pg.fraAdv->isAncestorOf(field)) {
                updateCaption(true);
                setPage(int(p) + kAdvancedOffset);
            }
            if (field->isEnabledTo(this))
                field->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    tw::msgbox(o.text, tw::Buttons::Ok, o.title);
    if (o.kind == Outcome::Done)
        accept();
    else
        reject();
}

}  // namespace carriers
