#pragma once
// The tick of a long piece of work done in a window (a search, a copy of the history, a report):
// the windows repaint and the heartbeat goes on while it runs, and once it has taken a second a
// progress window shows how far it is, with a Stop button that ends it. The end of such a long
// piece of work gives the memory it freed back to the system.
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

namespace core {

class WorkProgress {
public:
    WorkProgress(QWidget* over, QString label);
    ~WorkProgress();
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // share: how much of the work is done, 0 to 1. False once the user stopped the work.
    bool operator()(double share);

private:
    QPointer<QWidget> m_over;
    QString m_label;
    QElapsedTimer m_clock;
    QPointer<QProgressDialog> m_dialog;
    bool m_stopped = false;
};

}  // namespace core
