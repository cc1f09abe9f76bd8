#pragma once
// The status bar of the main window: five sunken panels; panels 2 to 5 carry the counters
// "Sched:", "Pend:", "Sent:" and "Bad:", each with its count once counted. The counts are kept as
// numbers beside the texts, so that decisions ask the bar for a count instead of reading a label. A
// click names the panel (1 to 5) and whether the right button made it.
#include <QFrame>
#include <array>
#include <optional>

class QLabel;

namespace mainwin {

class CounterBar : public QFrame {
    Q_OBJECT
public:
    explicit CounterBar(QWidget* parent = nullptr);

    // Panel 1 to 5.
    QString panelText(int panel) const;
    // Panel 2 to 5: shows "<label> <count>".
    void setCount(int panel, long count);
    // The count panel 2 to 5 shows; none before its first count.
    std::optional<long> count(int panel) const { return m_counts.at(size_t(panel - 1)); }
    QLabel* panel(int panel) const { return m_panels.at(size_t(panel - 1)); }
    // Tells a screen reader what just happened (a message queued), followed by the counts as the
    // bar shows them, where the user is; panel 1, which shows no text, takes it as its name and
    // keeps the counts in it as they change.
    void announce(const QString& what);

signals:
    void panelClicked(int panel, bool rightButton);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void name_status();

    std::array<QLabel*, 5> m_panels{};
    std::array<std::optional<long>, 5> m_counts{};
    QString m_told;  // what was told last, without the counts
};

}  // namespace mainwin
