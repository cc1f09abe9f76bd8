#pragma once
// The activity monitor: the engine's progress lines as they arrive (the program's MonitorLines,
// gathered whether the window shows or not), with autoscroll switched by a right click. Closing it
// unchecks the main window's View item, stores it as not visible with its placement, and empties
// the lines; the main window shows it again from the View item.
#include <QWidget>

class QListView;

namespace views {

class frmMonitor : public QWidget {
    Q_OBJECT
public:
    // main_window: the owner, whose View item "Activity Monitor" follows the window.
    explicit frmMonitor(QWidget* main_window);

    QListView* log_box = nullptr;

    bool autoscroll() const;
    void toggle_autoscroll();
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void load();
    void resize_logbox();
    void show_caption();
    void line_added();

    bool m_loaded = false;
};

}  // namespace views
