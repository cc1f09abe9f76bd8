#pragma once
// A quick button of the main window: its caption is a preset's description, which may be longer
// than the button. Such a caption is shown cut at its end with "…" and whole in the button's
// tooltip; text() keeps the whole description. From the keyboard, Space and Enter click it (the
// main window takes its mouse presses before they reach it).
#include <QPushButton>

namespace mainwin {

class QuickButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // The caption as the button shows it.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace mainwin
