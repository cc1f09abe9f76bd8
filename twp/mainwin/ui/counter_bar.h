#pragma once
// The status bar of the main window: five sunken panels; panels 2 to 5 carry the counters
// "Sched:", "Pend:", "Sent:" and "Bad:". A click names the panel (1 to 5) and whether the right
// button made it.
#include <QFrame>
#include <array>

class QLabel;

namespace mainwin {

class CounterBar : public QFrame {
    Q_OBJECT
public:
    explicit CounterBar(QWidget* parent = nullptr);

    // Panel 1 to 5.
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    QLabel* panel(int panel) const { return m_panels.at(size_t(panel - 1)); }

signals:
    void panelClicked(int panel, bool rightButton);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    std::array<QLabel*, 5> m_panels{};
};

}  // namespace mainwin
