#pragma once
// "Display Setup": labels, message length, optional controls, fonts, warning, group mark and where
// the main window minimises to (display_setup.h). Apply stores and saves, then tells the main
// window (applied) to bring itself up to date.
#include "twp/core/ui/dialog_frame.h"
#include "twp/settings/display_setup.h"
#include "twp/settings/ui/ruled_line_edit.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace core {
struct WindowContext;
}

namespace settings {

class frmDisplayOptions : public core::DialogFrame {
    Q_OBJECT
public:
    explicit frmDisplayOptions(QWidget* parent = nullptr);
    explicit frmDisplayOptions(const core::WindowContext& context);

    RuledLineEdit* fExtra1 = nullptr;
    RuledLineEdit* fExtra2 = nullptr;
    RuledLineEdit* fMaxLength = nullptr;
    // In DisplayFlag order: fRemovePresets, fRemoveOptions, fRemoveLogs, fRemoveReports,
    // fSmallFont, fLargeFont, fWarning, fClear.
    std::array<QCheckBox*, kDisplayFlagCount> flagBoxes{};
    QRadioButton* optBefore = nullptr;
    QRadioButton* optAfter = nullptr;
    QGroupBox* minimizeTo = nullptr;  // hidden where the desktop has no tray
    QRadioButton* optSysTray = nullptr;
    QRadioButton* optTaskBar = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* apply = nullptr;

signals:
    // The settings are stored and saved: the main window follows them.
    void applied();

private:
    void apply_click();

    DisplaySetup m_loaded;
};

}  // namespace settings
