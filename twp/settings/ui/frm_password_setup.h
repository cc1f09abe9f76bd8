#pragma once
// "Password Setup": the Admin, Super User and User passwords, each typed twice into masked boxes
// (password_setup.h). The boxes start empty since only hashes are stored; a group's "Remove
// password" (offered while that password is set) clears it.
#include "twp/core/ui/dialog_frame.h"
#include "twp/settings/password_setup.h"
#include "twp/settings/ui/masked_password_box.h"

#include <array>

class QCheckBox;
class QPushButton;

namespace core {
struct WindowContext;
}

namespace settings {

class frmPasswordSetup : public core::DialogFrame {
    Q_OBJECT
public:
    explicit frmPasswordSetup(QWidget* parent = nullptr);
    explicit frmPasswordSetup(const core::WindowContext& context);

    MaskedPasswordBox* fAdmin1 = nullptr;
    MaskedPasswordBox* fAdmin2 = nullptr;
    MaskedPasswordBox* fSuper1 = nullptr;
    MaskedPasswordBox* fSuper2 = nullptr;
    MaskedPasswordBox* fUser1 = nullptr;
    MaskedPasswordBox* fUser2 = nullptr;
    QCheckBox* chkRemoveAdmin = nullptr;
    QCheckBox* chkRemoveSuper = nullptr;
    QCheckBox* chkRemoveUser = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* add = nullptr;  // Apply

private:
    void apply_click();

    std::array<bool, 3> m_typed{};
};

}  // namespace settings
