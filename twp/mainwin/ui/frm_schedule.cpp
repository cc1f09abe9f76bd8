/*
 * Lets the user edit the schedule of the message being composed, which the dialog holds by
 * reference. The constructor builds and connects the controls, then load() fills them from the
 * schedule; Apply gathers them into one input and passes it to the schedule rules, which may
 * refuse it and so keep the dialog open. The moment taken in load() is used again on Apply, so
 * both work from the same time. The repeat boxes send what is typed through one shared rule,
 * whether the box is left or Apply reads it.
 */
#include "twp/mainwin/ui/frm_schedule.h"

#include "platform/seams/clock.h"
#include "platform/seams/prompt.h"
#include "twp/core/ui/window_factories.h"
#include "twp/mainwin/schedule_choice.h"
#include "twp/scheduler/schedule_rules.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace mainwin {

RepeatBox::RepeatBox(int max, QWidget* parent) : QSpinBox(parent)
{
    setRange(0, max);
    setAlignment(Qt::AlignRight);
    setAccelerated(true);
}

QValidator::State RepeatBox::validate(QString& text, int& pos) const
{
    Q_UNUSED(pos);
    // Anything may be typed; the box rule makes a number of it when the box is left.
    const QString ruled = repeat_box_rule(text, maximum());
    // Invalid would make the spin box reject the keystroke. Intermediate lets the text stand while
    // typing and leaves it to fixup() to correct when editing ends.
    return ruled == text ? QValidator::Acceptable : QValidator::Intermediate;
}

// Replaces the text in place, with the same rule and limit as validate(), so the two cannot
// disagree about what is acceptable.
void RepeatBox::fixup(QString& text) const { text = repeat_box_rule(text, maximum()); }

int RepeatBox::valueFromText(const QString& text) const { return repeat_box_rule(text, maximum()).toInt(); }

// Takes over text that is still being edited. setValue() also keeps the number within 0..max and
// writes it back into the box, so the user sees the value that is used.
int RepeatBox::ruled_value()
{
    setValue(valueFromText(cleanText()));
    return value();
}

namespace {

QDateEdit* date_picker(QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    // The format comes from the system's locale, not from the application's default one.
    d->setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    d->setCalendarPopup(true);
    return d;
}

QTimeEdit* time_picker(QWidget* parent)
{
    auto* t = new QTimeEdit(parent);
    t->setDisplayFormat(QLocale::system().timeFormat(QLocale::ShortFormat));
    return t;
}

void show_at(QDateEdit* date, QTimeEdit* time, const QDateTime& t)
{
    date->setDate(t.date());
    time->setTime(t.time());
}

}  // namespace

// The context must carry a compose model, as it is dereferenced here. Only the reference to its
// schedule is kept, so the model has to outlive the dialog.
frmSchedule::frmSchedule(const core::WindowContext& context) : frmSchedule(context.compose->schedule, context.owner) {}

frmSchedule::frmSchedule(core::ScheduleState& schedule, QWidget* parent)
    : DialogFrame(parent, QStringLiteral("Schedule Message")), m_schedule(schedule)
{
    setObjectName(QStringLiteral("frmSchedule"));

    lblStart = new QLabel(QStringLiteral("Send Message Date/Time"), this);
    dtpStartDate = date_picker(this);
    dtpStartTime = time_picker(this);
    chkRepeat = new QCheckBox(QStringLiteral("Repeating Message"), this);
    lblDays = new QLabel(QStringLiteral("Days"), this);
    edtRepeatDays = new RepeatBox(kMaxRepeatDays, this);
    lblHours = new QLabel(QStringLiteral("Hours"), this);
    edtRepeatHours = new RepeatBox(kMaxRepeatHours, this);
    lblMinutes = new QLabel(QStringLiteral("Minutes"), this);
    edtRepeatMinutes = new RepeatBox(kMaxRepeatMinutes, this);
    lblStop = new QLabel(QStringLiteral("Stop Sending Date/Time"), this);
    dtpStopDate = date_picker(this);
    dtpStopTime = time_picker(this);
    btnApply = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    btnClose = add_button(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);

    for (QLabel* l : {lblStart, lblStop}) {
        // Changing a copy of the label's own font keeps its family and size.
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    edtRepeatDays->setObjectName(QStringLiteral("edtRepeatDays"));
    edtRepeatHours->setObjectName(QStringLiteral("edtRepeatHours"));
    edtRepeatMinutes->setObjectName(QStringLiteral("edtRepeatMinutes"));
    // Each box reads as its caption; the pickers as their heading with what they pick.
    lblDays->setBuddy(edtRepeatDays);
    lblHours->setBuddy(edtRepeatHours);
    lblMinutes->setBuddy(edtRepeatMinutes);
    lblStart->setBuddy(dtpStartDate);
    lblStop->setBuddy(dtpStopDate);
    dtpStartDate->setAccessibleName(QStringLiteral("Send Message Date"));
    dtpStartTime->setAccessibleName(QStringLiteral("Send Message Time"));
    dtpStopDate->setAccessibleName(QStringLiteral("Stop Sending Date"));
    dtpStopTime->setAccessibleName(QStringLiteral("Stop Sending Time"));

    auto* start = new QHBoxLayout;
    start->addWidget(dtpStartDate, 1);
    start->addWidget(dtpStartTime, 1);

    auto* interval = new QHBoxLayout;
    // Puts the box before its caption, so a part reads like "2 Days". Capturing by reference is
    // fine because the lambda is used only within this constructor.
    auto addPart = [&](QLabel* label, RepeatBox* box) {
        auto* part = new QHBoxLayout;
        part->setSpacing(4);
        part->addWidget(box);
        part->addWidget(label);
        interval->addLayout(part);
    };
    addPart(lblDays, edtRepeatDays);
    interval->addSpacing(10);
    addPart(lblHours, edtRepeatHours);
    interval->addSpacing(10);
    addPart(lblMinutes, edtRepeatMinutes);
    interval->addStretch(1);

    auto* stop = new QHBoxLayout;
    stop->addWidget(dtpStopDate, 1);
    stop->addWidget(dtpStopTime, 1);

    auto* repeatBox = new QVBoxLayout;
    repeatBox->addWidget(chkRepeat);
    repeatBox->addLayout(interval);
    repeatBox->addSpacing(6);
    repeatBox->addWidget(lblStop);
    repeatBox->addLayout(stop);
    auto* frame = new QGroupBox(this);
    frame->setLayout(repeatBox);

    body()->addWidget(lblStart);
    body()->addLayout(start);
    body()->addSpacing(8);
    body()->addWidget(frame);

    // Tab order as the controls stand: start pickers, the tick, the three boxes, the stop pickers,
    // then the buttons.
    setTabOrder(dtpStartDate, dtpStartTime);
    setTabOrder(dtpStartTime, chkRepeat);
    setTabOrder(chkRepeat, edtRepeatDays);
    setTabOrder(edtRepeatDays, edtRepeatHours);
    setTabOrder(edtRepeatHours, edtRepeatMinutes);
    setTabOrder(edtRepeatMinutes, dtpStopDate);
    setTabOrder(dtpStopDate, dtpStopTime);

    connect(chkRepeat, &QCheckBox::toggled, this, &frmSchedule::set_repeat_enabled);
    connect(btnApply, &QPushButton::clicked, this, &frmSchedule::apply);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last, since it writes to the controls created above.
    load();
}

void frmSchedule::load()
{
    const QDateTime now = platform::clock().now();
    // Drops the milliseconds: 10:15:30.482 becomes 10:15:30.
    opened_at = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const ScheduleView v = open_schedule(m_schedule, opened_at);
    show_at(dtpStartDate, dtpStartTime, v.start);
    show_at(dtpStopDate, dtpStopTime, v.stop);
    edtRepeatDays->setValue(v.days.toInt());
    edtRepeatHours->setValue(v.hours.toInt());
    edtRepeatMinutes->setValue(v.minutes.toInt());
    chkRepeat->setChecked(v.repeat);
    // Needed besides the connection to toggled: a new check box is already unticked, so
    // setChecked(false) emits nothing and the repeat controls would stay enabled.
    set_repeat_enabled(v.repeat);
}

void frmSchedule::set_repeat_enabled(bool on)
{
    // The list's type is spelled out because the pointers are of different classes and none could
    // be deduced. The start pickers are left out, as a message sent once needs them too.
    for (QWidget* w : std::initializer_list<QWidget*>{lblDays, edtRepeatDays, lblHours, edtRepeatHours, lblMinutes,
                                                      edtRepeatMinutes, lblStop, dtpStopDate, dtpStopTime})
        w->setEnabled(on);
}

void frmSchedule::apply()
{
    ScheduleInput in;
    in.start = scheduler::local_wall_time(dtpStartDate->date(), dtpStartTime->time());
    in.stop = scheduler::local_wall_time(dtpStopDate->date(), dtpStopTime->time());
    // The interval and the stop time are passed on even when this is false; the flag travels with
    // them so that the schedule rules can tell the cases apart.
    in.repeat = chkRepeat->isChecked();
    // A box still holding an entry that never lost the focus passes the box rule first.
    in.days = QString::number(edtRepeatDays->ruled_value());
    in.hours = QString::number(edtRepeatHours->ruled_value());
    in.minutes = QString::number(edtRepeatMinutes->ruled_value());
    // On a refusal the dialog stays open with its entries, so the user can correct the times.
    // Other results close it.
    if (apply_schedule(in, opened_at, m_schedule) == ScheduleApply::StopNotAfterStart) {
        platform::msgbox(kStopBeforeStartText, platform::Buttons::Ok, kStopBeforeStartTitle);
        return;
    }
    accept();
}

void unload_schedule_dialog()
{
    // A dialog with a parent is still a window of its own, so it is found in this list. Hidden
    // ones are passed over, and reject() closes without going through apply(), which leaves the
    // schedule as it is.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<frmSchedule*>(w); d && d->isVisible())
            d->reject();
}

}  // namespace mainwin
