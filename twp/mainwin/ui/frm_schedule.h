#pragma once
// "Schedule Message": when the message being composed goes out. Apply leaves the choice in the
// compose model's schedule, which the next Send writes and clears; Cancel and the close box change
// nothing. The rules live in schedule_choice.h.
#include "twp/core/compose_model.h"

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QToolButton;

namespace twui { struct WindowContext; }

namespace mainwin {

// Two small arrow buttons stacked, beside a number box.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget* parent = nullptr);
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;

signals:
    void upClicked();
    void downClicked();
};

class frmSchedule : public QDialog {
    Q_OBJECT
public:
    // Works on `schedule` (the compose model's) for as long as it is open.
    explicit frmSchedule(TWNet::ScheduleState& schedule, QWidget* parent = nullptr);
    // As the window table opens it: on the compose model over the main window.
    explicit frmSchedule(const twui::WindowContext& context);

    QLabel* lblStart = nullptr;
    QDateEdit* dtpStartDate = nullptr;
    QTimeEdit* dtpStartTime = nullptr;
    QCheckBox* chkRepeat = nullptr;
    QLabel* lblDays = nullptr;
    QLineEdit* edtRepeatDays = nullptr;
    UpDown* updDays = nullptr;
    QLabel* lblHours = nullptr;
    QLineEdit* edtRepeatHours = nullptr;
    UpDown* updHours = nullptr;
    QLabel* lblMinutes = nullptr;
    QLineEdit* edtRepeatMinutes = nullptr;
    UpDown* updMinutes = nullptr;
    QLabel* lblStop = nullptr;
    QDateEdit* dtpStopDate = nullptr;
    QTimeEdit* dtpStopTime = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnClose = nullptr;

    // The present moment when the dialog loaded, to the second.
    QDateTime opened_at;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void load();
    void apply();
    void set_repeat_enabled(bool on);
    void step(QLineEdit* box, int delta, int max);

    TWNet::ScheduleState& m_schedule;
    bool m_centred = false;
};

// Closes the dialog when it is open (Send does).
void unload_schedule_dialog();

}  // namespace mainwin
