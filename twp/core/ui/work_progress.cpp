#include "twp/core/ui/work_progress.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QWidget>
#include <algorithm>
#include <malloc.h>

namespace core {

namespace {
constexpr qint64 kQuietMs = 1000;  // work done sooner shows no progress window
constexpr int kSteps = 1000;
}  // namespace

WorkProgress::WorkProgress(QWidget* over, QString label) : m_over(over), m_label(std::move(label))
{
    m_clock.start();
}

WorkProgress::~WorkProgress()
{
    delete m_dialog.data();
    // A long piece of work leaves the heap grown by what it read a slice at a time and let go
    // again: that memory goes back to the system rather than staying with the program.
    if (m_clock.elapsed() >= kQuietMs)
        malloc_trim(0);
}

bool WorkProgress::operator()(double share)
{
    if (m_stopped)
        return false;
    if (!m_dialog && m_clock.elapsed() >= kQuietMs) {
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
        QCoreApplication::processEvents();
        m_stopped = m_dialog->wasCanceled();
    } else {
        // Before the progress window, nothing the user does may reach the list being worked on.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return !m_stopped;
}

}  // namespace core
