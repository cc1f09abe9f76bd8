#pragma once
// The frame every dialog of the program is built in: a fixed-size dialog whose body is a Qt layout,
// with its buttons in one QDialogButtonBox so that every dialog orders them the same way (its
// actions, its confirming button, then Close or Cancel at the right), and placed once, on its
// first show, over its owner or on the screen.
//
// A dialog adds its controls to body() and its buttons with add_button(); the roles only order the
// buttons, what a button does is connected by the dialog (an Apply that checks its entries first
// and may keep the dialog open connects its own handler).
#include <QDialog>
#include <QDialogButtonBox>

class QPushButton;
class QVBoxLayout;

namespace core {

class DialogFrame : public QDialog {
    Q_OBJECT
public:
    enum class Placement {
        OverOwner,  // centred over its owner (or over the main window when it has none)
        OnScreen,  // centred on the screen, a little above the middle
    };
    struct Options {
        Placement placement = Placement::OverOwner;
        bool close_box = true;  // a close button in the title bar
    };

    QDialogButtonBox* button_box() const { return m_buttons; }

protected:
    DialogFrame(QWidget* parent, const QString& caption, Options options);
    explicit DialogFrame(QWidget* parent, const QString& caption) : DialogFrame(parent, caption, Options{}) {}

    // The controls above the buttons.
    QVBoxLayout* body() const { return m_body; }
    // Accept: the dialog's own confirmation (Apply, OK), the default button. Reject: Cancel, Close.
    QPushButton* add_button(const QString& caption, QDialogButtonBox::ButtonRole role);

    void showEvent(QShowEvent* e) override;

private:
    Options m_options;
    QVBoxLayout* m_body = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    bool m_placed = false;
};

}  // namespace core
