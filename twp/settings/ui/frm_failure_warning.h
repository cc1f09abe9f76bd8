#pragma once
// "Tidewell Pro Warning": messages have failed. It does not hold up the program: the main window
// shows it over itself, one at a time, while the heartbeat, the intake and the scheduler go on.
// Closing it (OK, Enter or the close box) tells the main window (closed), which counts again
// without showing the warning a second time for that count.
#include <QDialog>

class QLabel;
class QPushButton;

namespace core {
struct WindowContext;
}

namespace settings {

class frmFailureWarning : public QDialog {
    Q_OBJECT
public:
    explicit frmFailureWarning(QWidget* parent = nullptr);
    explicit frmFailureWarning(const core::WindowContext& context);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* btnOK = nullptr;

signals:
    void closed();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    bool m_placed = false;
    bool m_closed = false;
};

}  // namespace settings
