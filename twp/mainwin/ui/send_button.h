#pragma once
// The main window's SEND button. A message sent plays its caption's animation: the frames are only
// drawn. The button's text stays "SEND", and with it what a screen reader is told (a button's
// text is its accessible name, and each new text is announced as a new name).
#include <QPushButton>
#include <optional>

namespace mainwin {

class SendButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // Draws `frame` in place of the caption (at the next paint).
    void showFrame(const QString& frame);
    // Draws the caption again.
    void endFrames();
    // The caption as drawn now.
    QString shownText() const { return m_frame.value_or(text()); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::optional<QString> m_frame;
};

}  // namespace mainwin
