#pragma once
// The tick of a long piece of work done in a window (a search, a copy of the history, a report):
// the windows repaint and the heartbeat goes on while it runs, and by the time it has taken a
// second a progress window shows how far it is, with a Stop button that ends it. The end of such
// a long piece of work gives the memory it freed back to the system.
#include <QPointer>
#include <QString>
#include <optional>

class QProgressDialog;
class QWidget;

namespace core {

class WorkProgress {
public:
    // startedMs: when the user asked for the work, on platform::clock()'s monotonic scale, when steps
    // ran before the first tick (opening a connection); by default now.
    WorkProgress(QWidget* over, QString label, std::optional<qint64> startedMs = std::nullopt);
    ~WorkProgress();
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // share: how much of the work is done, 0 to 1. False once the user stopped the work.
    bool operator()(double share);

private:
    QPointer<QWidget> m_over;
    QString m_label;
    qint64 m_started;
    qint64 m_lastTick;
    QPointer<QProgressDialog> m_dialog;
    bool m_stopped = false;
};

}  // namespace core
