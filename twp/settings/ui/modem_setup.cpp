/*
 * Shows the stored connection settings for editing and writes them back on Apply.
 * ConnectionSetup::load fills the boxes, and apply_click gathers them into a new ConnectionSetup
 * whose apply() says whether they were stored. The device label follows the port text through
 * show_device. The window closes only when the values were stored; otherwise it stays open with
 * the focus on the port.
 */
#include "twp/settings/ui/modem_setup.h"

#include "platform/seams/error_trap.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/window_factories.h"
#include "twp/settings/connection_setup.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace settings {

modem_setup::modem_setup(const core::WindowContext& context) : modem_setup(context.owner) {}

modem_setup::modem_setup(QWidget* parent) : DialogFrame(parent, QStringLiteral("Connection Settings"))
{
    setObjectName(QStringLiteral("modem_setup"));
    lstPort = new QComboBox(this);
    // A port missing from the list can be typed. NoInsert keeps Enter from adding the typed text
    // to the list.
    lstPort->setEditable(true);
    lstPort->setInsertPolicy(QComboBox::NoInsert);
    lstPort->addItems(port_entries());
    // Room for a typed port number and the caret, not only for the two digits of the entries.
    lstPort->setMinimumContentsLength(6);
    lstPort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lblDevice = new QLabel(this);
    lblDevice->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lblDevice->setMinimumWidth(140);
    fPrefix = new RuledLineEdit(kDialPrefixRule, this);
    fRetries = new RuledLineEdit(kRetriesRule, this);
    fInterval = new RuledLineEdit(kRetryIntervalRule, this);
    lstPort->setObjectName(QStringLiteral("lstPort"));
    lblDevice->setObjectName(QStringLiteral("lblDevice"));
    fPrefix->setObjectName(QStringLiteral("fPrefix"));
    fRetries->setObjectName(QStringLiteral("fRetries"));
    fInterval->setObjectName(QStringLiteral("fInterval"));
    lblDevice->setAccessibleName(QStringLiteral("Port device"));

    auto* port = new QHBoxLayout;
    port->addWidget(lstPort);
    port->addWidget(lblDevice, 1);
    auto* portLabel = new QLabel(QStringLiteral("Modem Port"), this);
    // The row's field is a layout, not a single widget, so the form sets no buddy itself; without
    // this the label's access key would not reach the port box.
    portLabel->setBuddy(lstPort);
    auto* form = new QFormLayout;
    form->addRow(portLabel, port);
    form->addRow(QStringLiteral("Dialing Prefix"), fPrefix);
    form->addRow(QStringLiteral("Retries"), fRetries);
    form->addRow(QStringLiteral("Retry Interval"), fInterval);
    body()->addLayout(form);

    bye = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    apply = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    bye->setObjectName(QStringLiteral("bye"));
    apply->setObjectName(QStringLiteral("apply"));
    connect(apply, &QPushButton::clicked, this, &modem_setup::apply_click);
    connect(bye, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstPort, &QComboBox::currentTextChanged, this, &modem_setup::show_device);

    const ConnectionSetup c = ConnectionSetup::load();
    fPrefix->setText(c.dial_prefix);
    // The text is set first so that a stored port outside the list still shows. findText gives -1
    // for such a port, and then no entry is selected.
    lstPort->setEditText(c.port);
    const int entry = lstPort->findText(c.port);
    if (entry >= 0)
        lstPort->setCurrentIndex(entry);
    fRetries->setText(c.retries);
    fInterval->setText(c.retry_interval);
    // The signal alone is not enough: addItems already put the first entry in the box before the
    // connection was made. If the stored port is that entry, the text never changes and the label
    // would stay empty.
    show_device();
}

void modem_setup::show_device()
{
    const QString device = port_device(lstPort->currentText());
    lblDevice->setText(device);
}

void modem_setup::apply_click()
{
    ConnectionSetup c;
    c.port = lstPort->currentText();
    c.dial_prefix = fPrefix->hold();
    c.retries = fRetries->hold();
    c.retry_interval = fInterval->hold();
    // Starts as false and is set only from the result of apply(), so work that breaks off before
    // then counts as not stored.
    bool stored = false;
    {
        // The inner block ends the life of work before the focus is set below, since Qt gives no
        // focus to a box in a disabled window.
        const core::DisabledWindow work(this);
        platform::trapped(QStringLiteral("Procedure: modem_setup apply"), [&] {
            stored = c.apply();
            if (stored)
                save_program_settings();
        });
    }
    if (stored)
        accept();
    else
        lstPort->setFocus();
}

}  // namespace settings
