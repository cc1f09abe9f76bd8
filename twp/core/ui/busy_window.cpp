#include "twp/core/ui/busy_window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <exception>
#include <thread>

namespace core {

namespace {

class BusyWindow : public QProgressDialog {
public:
    BusyWindow(QWidget* over, const QString& title, const QString& text) : QProgressDialog(text, QString(), 0, 0, over)
    {
        setObjectName(QStringLiteral("busy_window"));
        setWindowTitle(title);
        setAccessibleName(text);
        setAccessibleDescription(text);
        setCancelButton(nullptr);
        setWindowModality(Qt::ApplicationModal);
        setAutoClose(false);
        setAutoReset(false);
        setMinimumDuration(0);
        // The label can take the focus, so the screen reader lands on the text itself.
        for (QLabel* label : findChildren<QLabel*>()) {
            label->setFocusPolicy(Qt::StrongFocus);
            label->setAccessibleName(text);
        }
    }

protected:
    // The work cannot be left half done.
    void reject() override {}
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

}  // namespace

void run_showing(QWidget* over, const QString& title, const QString& text, const std::function<void()>& work)
{
    BusyWindow window(over, title, text);
    window.show();
    window.activateWindow();
    if (QLabel* label = window.findChild<QLabel*>())
        label->setFocus();
    QEventLoop loop;
    std::exception_ptr failed;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failed = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // A quit queued before the loop runs is taken by it at once.
    loop.exec();
    worker.join();
    window.hide();
    if (failed)
        std::rethrow_exception(failed);
}

}  // namespace core
