#include "twp/core/ui/work_progress.h"

#include "platform/seams/clock.h"
#include "platform/seams/wait.h"

#include <QProgressDialog>
#include <QWidget>
#include <algorithm>
#include <malloc.h>

namespace core {

namespace {
constexpr qint64 kQuietMs = 1000;  // work done sooner shows no progress window
// The bar moves a whole percent at a time, as its text does: every change of its value lays its
// text out again, lets the events run and may repaint the bar there and then (a repaint that, on
// a busy machine, waits for the painter's threads), so a tick that changes nothing shown costs
// nothing.
constexpr int kSteps = 100;

// Ticks come between pieces of the work, so the window can only come up at one. It is asked for
// at the last tick before the second is up: when the next tick, expected as far off as this one
// was from the last (twice that, for the window's own coming up and a piece that runs longer on a
// busy machine), would fall after it, and at the latest 200 ms before the second. The lead is
// capped so that one slow piece does not bring the window up for work that ends soon after.
constexpr qint64 kMinLeadMs = 200;
constexpr qint64 kMaxLeadMs = 300;

bool progress_due(qint64 elapsedMs, qint64 lastStepMs)
{
    return elapsedMs + std::clamp(2 * lastStepMs, kMinLeadMs, kMaxLeadMs) >= kQuietMs;
}

}  // namespace

WorkProgress::WorkProgress(QWidget* over, QString label, std::optional<qint64> startedMs)
    : m_over(over), m_label(std::move(label)), m_started(startedMs.value_or(platform::clock().monotonicMs())),
      m_lastTick(m_started)
{
}

WorkProgress::~WorkProgress()
{
    delete m_dialog.data();
    // A long piece of work leaves the heap grown by what it read a slice at a time and let go
    // again: that memory goes back to the system rather than staying with the program.
    if (platform::clock().monotonicMs() - m_started >= kQuietMs)
        malloc_trim(0);
}

bool WorkProgress::operator()(double share)
{
    if (m_stopped)
        return false;
    const qint64 now = platform::clock().monotonicMs();
    const qint64 step = now - m_lastTick;
    m_lastTick = now;
    if (!m_dialog && progress_due(now - m_started, step)) {
        m_dialog = new QProgressDialog(m_label, QStringLiteral("&Stop"), 0, kSteps, m_over);
        m_dialog->setObjectName(QStringLiteral("work_progress"));
        m_dialog->setWindowTitle(m_over ? m_over->window()->windowTitle() : QString());
        m_dialog->setAccessibleName(m_label);
        // Modal: while the work runs over its list, nothing else may change that list.
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->show();
    }
    if (m_dialog) {
        m_dialog->setValue(int(std::clamp(share, 0.0, 1.0) * kSteps));
        platform::do_events();
        m_stopped = m_dialog->wasCanceled();
    } else {
        // Before the progress window, nothing the user does may reach the list being worked on:
        // it stays queued until the work ends or the window comes up.
        const platform::UserInputHold hold;
        platform::do_events();
    }
    return !m_stopped;
}

}  // namespace core
