#pragma once
// "About Tidewell Pro": the product's name and the program's version; "Continue" closes it.
#include "twp/core/ui/dialog_frame.h"

class QLabel;
class QPushButton;

namespace core {
struct WindowContext;
}

namespace settings {

class about_form : public core::DialogFrame {
    Q_OBJECT
public:
    explicit about_form(QWidget* parent = nullptr);
    explicit about_form(const core::WindowContext& context);

    QLabel* Picture1 = nullptr;
    QLabel* lblVersion = nullptr;
    QPushButton* Command1 = nullptr;
};

}  // namespace settings
