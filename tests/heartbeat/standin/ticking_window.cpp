// A program with the real heartbeat on a real display, for the test of user input during a tick.
//
// One window, "Ticking"; the letter E typed into it opens the modal window "Modal", and so do its
// button "Open" and its menu item "Window" > "Open" (each pressed by its accessibility action, as
// the program's own buttons and menu items are handled: the menu item through runAsInput). The heartbeat's
// host counts the ticks in the file "ticks" of the folder given as the only argument. The first
// tick writes the file "parked" and lets events run until another program has changed the title
// of "Ticking" (an X property change, which the display hands over after every key that was sent
// before it). Every tick asks for the next one soon. The program ends after two minutes at the
// latest, so that none outlives its test.
#include "platform/seams/wait.h"
#include "twp/core/ui/held_clicks.h"
#include "twp/mainwin/heartbeat.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

namespace {

QString g_folder;

void writeFile(const QString& name, const QByteArray& text)
{
    QFile f(g_folder + QLatin1Char('/') + name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}

class TickingWindow : public QWidget {
public:
    TickingWindow()
    {
        auto* layout = new QVBoxLayout(this);
        auto* bar = new QMenuBar(this);
        QAction* open = bar->addMenu(QStringLiteral("Window"))->addAction(QStringLiteral("Open"));
        connect(open, &QAction::triggered, this, [this] { platform::runAsInput([this] { openModal(); }); });
        layout->setMenuBar(bar);
        auto* button = new QPushButton(QStringLiteral("Open"), this);
        button->setFocusPolicy(Qt::NoFocus);  // the keys stay with the window
        connect(button, &QPushButton::clicked, this, [this] { openModal(); });
        layout->addWidget(button);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() != Qt::Key_E)
            return QWidget::keyPressEvent(e);
        openModal();
    }

private:
    void openModal()
    {
        QDialog modal(this);
        modal.setWindowTitle(QStringLiteral("Modal"));
        modal.exec();
    }
};

// Sees a change of the window's title (WM_NAME) made by another program: one after the window
// first had the keyboard focus, so never the program's own naming of it before it was shown.
class TitleWatch : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        constexpr quint8 kFocusIn = 9;
        constexpr quint8 kPropertyNotify = 28;
        constexpr quint32 kWmName = 39;
        if (type != "xcb_generic_event_t")
            return false;
        // Both events: response type, detail or pad, sequence, window; then the atom.
        const auto* bytes = static_cast<const uchar*>(message);
        quint32 w = 0;
        quint32 atom = 0;
        std::memcpy(&w, bytes + 4, sizeof w);
        std::memcpy(&atom, bytes + 8, sizeof atom);
        if (w != window)
            return false;
        if ((bytes[0] & 0x7f) == kFocusIn)
            focused = true;
        else if ((bytes[0] & 0x7f) == kPropertyNotify && atom == kWmName && focused)
            changed = true;
        return false;
    }
    quint32 window = 0;
    bool focused = false;
    bool changed = false;
};
TitleWatch g_titles;

class CountingHost : public mainwin::HeartbeatHost {
public:
    void set_running() override {}
    scheduler::ScheduleResult queue_work() override
    {
        writeFile(QStringLiteral("ticks"), QByteArray::number(++m_ticks));
        if (m_ticks == 1) {
            writeFile(QStringLiteral("parked"), "1");
            platform::waiter().waitUntil([] { return g_titles.changed; }, 120000);
        }
        scheduler::ScheduleResult soon;
        soon.member_rows = 1;
        return soon;
    }
    void update_counters() override {}
    bool engine_running() override { return true; }
    void start_engine() override {}
    QString dialer_status() const override { return {}; }
    void set_dialer_status(const QString&) override {}
    bool stop_requested() override { return false; }
    void stop_program() override {}

private:
    int m_ticks = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    core::hold_clicks_during_held_work(app);
    if (app.arguments().size() < 2)
        return 2;
    g_folder = app.arguments().at(1);

    TickingWindow ticking;
    ticking.setWindowTitle(QStringLiteral("Ticking"));
    ticking.setFocusPolicy(Qt::StrongFocus);
    ticking.resize(240, 120);
    g_titles.window = quint32(ticking.winId());
    app.installNativeEventFilter(&g_titles);
    ticking.show();

    CountingHost host;
    QTimer timer;
    mainwin::Heartbeat heartbeat(timer, host);
    QObject::connect(&timer, &QTimer::timeout, [&] { heartbeat.tick(); });
    timer.setInterval(mainwin::kHeartbeatSoonMs);
    timer.start();

    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    return app.exec();
}
