#pragma once
// "Connection Settings": the modem's COM port (with the device it maps to beside it), the dialling
// prefix, the attempts and the pause between them (connection_setup.h).
#include "twp/core/ui/dialog_frame.h"
#include "twp/settings/ui/ruled_line_edit.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace core {
struct WindowContext;
}

namespace settings {

class modem_setup : public core::DialogFrame {
    Q_OBJECT
public:
    explicit modem_setup(QWidget* parent = nullptr);
    explicit modem_setup(const core::WindowContext& context);

    QComboBox* lstPort = nullptr;
    QLabel* lblDevice = nullptr;  // the device of the port shown
    RuledLineEdit* fPrefix = nullptr;
    RuledLineEdit* fRetries = nullptr;
    RuledLineEdit* fInterval = nullptr;
    QPushButton* bye = nullptr;
    QPushButton* apply = nullptr;

private:
    void apply_click();
    void show_device();
};

}  // namespace settings
