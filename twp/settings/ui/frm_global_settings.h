#pragma once
// "User/Global Settings": for fourteen settings, whether each lives once for everyone (Global) or
// per user (User) (user_global_settings.h). Apply stores and saves the flags; a changed Presets
// choice has reloaded the presets, and presets_reloaded tells the main window to caption its
// quick buttons again.
#include "twp/core/ui/dialog_frame.h"
#include "twp/settings/user_global_settings.h"

#include <array>

class QPushButton;
class QRadioButton;

namespace core {
struct WindowContext;
}

namespace settings {

class frmGlobalSettings : public core::DialogFrame {
    Q_OBJECT
public:
    explicit frmGlobalSettings(QWidget* parent = nullptr);
    explicit frmGlobalSettings(const core::WindowContext& context);

    // Row by row (user_global_rows()): opt<stem>Global and opt<stem>User.
    std::array<QRadioButton*, kUserGlobalRows> optGlobal{};
    std::array<QRadioButton*, kUserGlobalRows> optUser{};
    QPushButton* btnClose = nullptr;
    QPushButton* btnApply = nullptr;

signals:
    void presets_reloaded();

private:
    void apply_click();
};

}  // namespace settings
