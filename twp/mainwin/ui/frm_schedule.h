#pragma once
// "Schedule Message": when the message being composed goes out. Apply leaves the choice in the
// compose model's schedule, which the next Send writes and clears; Cancel and the close box change
// nothing. The rules live in schedule_choice.h.
#include "twp/core/compose_model.h"
#include "twp/core/ui/dialog_frame.h"

#include <QDateTime>
#include <QSpinBox>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace core {
struct WindowContext;
}

namespace mainwin {

// A box for one part of the repeat interval: its arrows and the Up/Down keys step within 0..max,
// and whatever is typed passes the box rule (repeat_box_rule) when the box is left.
class RepeatBox : public QSpinBox {
    Q_OBJECT
public:
    RepeatBox(int max, QWidget* parent = nullptr);

    // The box rule on what the box holds now, also before it was left: the value it then shows.
    int ruled_value();

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    int valueFromText(const QString& text) const override;
};

class frmSchedule : public core::DialogFrame {
    Q_OBJECT
public:
    // Works on `schedule` (the compose model's) for as long as it is open.
    explicit frmSchedule(core::ScheduleState& schedule, QWidget* parent = nullptr);
    // As the window table opens it: on the compose model over the main window.
    explicit frmSchedule(const core::WindowContext& context);

    QLabel* lblStart = nullptr;
    QDateEdit* dtpStartDate = nullptr;
    QTimeEdit* dtpStartTime = nullptr;
    QCheckBox* chkRepeat = nullptr;
    QLabel* lblDays = nullptr;
    RepeatBox* edtRepeatDays = nullptr;
    QLabel* lblHours = nullptr;
    RepeatBox* edtRepeatHours = nullptr;
    QLabel* lblMinutes = nullptr;
    RepeatBox* edtRepeatMinutes = nullptr;
    QLabel* lblStop = nullptr;
    QDateEdit* dtpStopDate = nullptr;
    QTimeEdit* dtpStopTime = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnClose = nullptr;

    // The present moment when the dialog loaded, to the second.
    QDateTime opened_at;

private:
    void load();
    void apply();
    void set_repeat_enabled(bool on);

    core::ScheduleState& m_schedule;
};

// Closes the dialog when it is open (Send does).
void unload_schedule_dialog();

}  // namespace mainwin
