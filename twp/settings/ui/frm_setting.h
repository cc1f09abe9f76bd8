#pragma once
// "Program Settings": reads and writes any one setting by category and name, as text. Passwords
// (security.*) show their stored hash, and a value set for them is stored as a hash.
#include "twp/core/ui/dialog_frame.h"

class QLineEdit;
class QPushButton;

namespace settings {

class frmSetting : public core::DialogFrame {
    Q_OBJECT
public:
    explicit frmSetting(QWidget* parent = nullptr);

    QLineEdit* txtCategory = nullptr;
    QLineEdit* txtName = nullptr;
    QLineEdit* txtValue = nullptr;
    QPushButton* btnGet = nullptr;
    QPushButton* btnSet = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void get_click();
    void set_click();
};

}  // namespace settings
