#include "twp/mainwin/ui/frm_schedule.h"

#include "platform/seams/clock.h"
#include "platform/seams/prompt.h"
#include "twp/core/ui/window_factories.h"
#include "twp/mainwin/ui/window_procs.h"
#include "twp/mainwin/schedule_choice.h"
#include "twp/scheduler/schedule_rules.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace mainwin {

UpDown::UpDown(QWidget* parent) : QWidget(parent)
{
    up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
        b->setAutoRepeat(true);
        b->setFixedSize(18, 12);
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(up);
    l->addWidget(down);
    connect(up, &QToolButton::clicked, this, &UpDown::upClicked);
    connect(down, &QToolButton::clicked, this, &UpDown::downClicked);
}

namespace {

QDateEdit* date_picker(QWidget* parent)
{
    auto* d = new QDateEdit(parent);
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

QLineEdit* number_box(QWidget* parent)
{
    auto* e = new QLineEdit(QStringLiteral("0"), parent);
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(64);
    return e;
}

void show_at(QDateEdit* date, QTimeEdit* time, const QDateTime& t)
{
    date->setDate(t.date());
    time->setTime(t.time());
}

}  // namespace

frmSchedule::frmSchedule(const twui::WindowContext& context) : frmSchedule(context.compose->schedule, context.owner) {}

frmSchedule::frmSchedule(TWNet::ScheduleState& schedule, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_schedule(schedule)
{
    setObjectName(QStringLiteral("frmSchedule"));
    setWindowTitle(QStringLiteral("Schedule Message"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose, false);

    lblStart = new QLabel(QStringLiteral("Send Message Date/Time"), this);
    dtpStartDate = date_picker(this);
    dtpStartTime = time_picker(this);
    chkRepeat = new QCheckBox(QStringLiteral("Repeating Message"), this);
    lblDays = new QLabel(QStringLiteral("Days"), this);
    edtRepeatDays = number_box(this);
    updDays = new UpDown(this);
    lblHours = new QLabel(QStringLiteral("Hours"), this);
    edtRepeatHours = number_box(this);
    updHours = new UpDown(this);
    lblMinutes = new QLabel(QStringLiteral("Minutes"), this);
    edtRepeatMinutes = number_box(this);
    updMinutes = new UpDown(this);
    lblStop = new QLabel(QStringLiteral("Stop Sending Date/Time"), this);
    dtpStopDate = date_picker(this);
    dtpStopTime = time_picker(this);
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnApply->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Cancel"), this);
    btnClose->setAutoDefault(false);

    for (QLabel* l : {lblStart, lblStop}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    edtRepeatDays->setObjectName(QStringLiteral("edtRepeatDays"));
    edtRepeatHours->setObjectName(QStringLiteral("edtRepeatHours"));
    edtRepeatMinutes->setObjectName(QStringLiteral("edtRepeatMinutes"));

    auto* start = new QHBoxLayout;
    start->addWidget(dtpStartDate, 1);
    start->addWidget(dtpStartTime, 1);

    auto* interval = new QHBoxLayout;
    auto addPart = [&](QLabel* label, QLineEdit* box, UpDown* ud) {
        auto* part = new QHBoxLayout;
        part->setSpacing(2);
        part->addWidget(box);
        part->addWidget(ud);
        part->addSpacing(4);
        part->addWidget(label);
        interval->addLayout(part);
    };
    addPart(lblDays, edtRepeatDays, updDays);
    interval->addSpacing(10);
    addPart(lblHours, edtRepeatHours, updHours);
    interval->addSpacing(10);
    addPart(lblMinutes, edtRepeatMinutes, updMinutes);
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

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnClose);

    auto* top = new QVBoxLayout(this);
    top->addWidget(lblStart);
    top->addLayout(start);
    top->addSpacing(8);
    top->addWidget(frame);
    top->addSpacing(4);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(chkRepeat, &QCheckBox::toggled, this, &frmSchedule::set_repeat_enabled);
    connect(edtRepeatDays, &QLineEdit::editingFinished, this,
            [this] { edtRepeatDays->setText(repeat_box_rule(edtRepeatDays->text(), kMaxRepeatDays)); });
    connect(edtRepeatHours, &QLineEdit::editingFinished, this,
            [this] { edtRepeatHours->setText(repeat_box_rule(edtRepeatHours->text(), kMaxRepeatHours)); });
    connect(edtRepeatMinutes, &QLineEdit::editingFinished, this, [this] {
        edtRepeatMinutes->setText(repeat_box_rule(edtRepeatMinutes->text(), kMaxRepeatMinutes));
    });
    connect(updDays, &UpDown::upClicked, this, [this] { step(edtRepeatDays, 1, kMaxRepeatDays); });
    connect(updDays, &UpDown::downClicked, this, [this] { step(edtRepeatDays, -1, kMaxRepeatDays); });
    connect(updHours, &UpDown::upClicked, this, [this] { step(edtRepeatHours, 1, kMaxRepeatHours); });
    connect(updHours, &UpDown::downClicked, this, [this] { step(edtRepeatHours, -1, kMaxRepeatHours); });
    connect(updMinutes, &UpDown::upClicked, this, [this] { step(edtRepeatMinutes, 1, kMaxRepeatMinutes); });
    connect(updMinutes, &UpDown::downClicked, this, [this] { step(edtRepeatMinutes, -1, kMaxRepeatMinutes); });
    connect(btnApply, &QPushButton::clicked, this, &frmSchedule::apply);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    load();
}

void frmSchedule::load()
{
    const QDateTime now = tw::clock().now();
    opened_at = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const ScheduleView v = open_schedule(m_schedule, opened_at);
    show_at(dtpStartDate, dtpStartTime, v.start);
    show_at(dtpStopDate, dtpStopTime, v.stop);
    edtRepeatDays->setText(v.days);
    edtRepeatHours->setText(v.hours);
    edtRepeatMinutes->setText(v.minutes);
    chkRepeat->setChecked(v.repeat);
    set_repeat_enabled(v.repeat);
}

void frmSchedule::set_repeat_enabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{lblDays, edtRepeatDays, updDays, lblHours,
                                                      edtRepeatHours, updHours, lblMinutes, edtRepeatMinutes,
                                                      updMinutes, lblStop, dtpStopDate, dtpStopTime})
        w->setEnabled(on);
}

void frmSchedule::step(QLineEdit* box, int delta, int max)
{
    if (!chkRepeat->isChecked())
        return;
    box->setText(repeat_box_step(box->text(), delta, max));
}

void frmSchedule::apply()
{
    // Boxes still holding an entry that never lost the focus pass the box rule first.
    edtRepeatDays->setText(repeat_box_rule(edtRepeatDays->text(), kMaxRepeatDays));
    edtRepeatHours->setText(repeat_box_rule(edtRepeatHours->text(), kMaxRepeatHours));
    edtRepeatMinutes->setText(repeat_box_rule(edtRepeatMinutes->text(), kMaxRepeatMinutes));

    ScheduleInput in;
    in.start = local_wall_time(dtpStartDate->date(), dtpStartTime->time());
    in.stop = local_wall_time(dtpStopDate->date(), dtpStopTime->time());
    in.repeat = chkRepeat->isChecked();
    in.days = edtRepeatDays->text();
    in.hours = edtRepeatHours->text();
    in.minutes = edtRepeatMinutes->text();
    if (apply_schedule(in, opened_at, m_schedule) == ScheduleApply::StopNotAfterStart) {
        tw::msgbox(kStopBeforeStartText, tw::Buttons::Ok, kStopBeforeStartTitle);
        return;
    }
    accept();
}

void frmSchedule::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_centred) {
        m_centred = true;
        TWNet::center_on_form(this, parentWidget() ? parentWidget() : TWNet::main_window());
    }
}

void unload_schedule_dialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<frmSchedule*>(w); d && d->isVisible())
            d->reject();
}

}  // namespace mainwin
