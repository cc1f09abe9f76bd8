#pragma once
// "General Setup": the sender name and address, the spell check and the engine's log and purge
// settings (general_setup.h). Releasing S with exactly Ctrl and Alt held, wherever the focus is,
// opens the raw settings editor.
#include "twp/core/ui/dialog_frame.h"
#include "twp/settings/ui/ruled_line_edit.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace core {
struct WindowContext;
}

namespace settings {

class setup_form : public core::DialogFrame {
    Q_OBJECT
public:
    explicit setup_form(QWidget* parent = nullptr);
    explicit setup_form(const core::WindowContext& context);

    RuledLineEdit* fsender = nullptr;
    RuledLineEdit* fSenderEmail = nullptr;
    RuledLineEdit* fLogLength = nullptr;
    RuledLineEdit* fpurge = nullptr;
    QComboBox* cmbLogLevel = nullptr;
    QCheckBox* fArchiveLogs = nullptr;
    QCheckBox* fspell = nullptr;
    QPushButton* apply = nullptr;
    QPushButton* bye = nullptr;

    // True for the key release that opens the raw settings editor.
    static bool opens_raw_editor(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void load();
    void apply_click();
    void open_raw_editor();
};

}  // namespace settings
