#pragma once
// The lines of the activity monitor: the engine's monitor lines as they arrive, the latest 500
// kept. They gather while the monitor window is not shown; the monitor window views this model
// and empties it when it closes.
//
// The engine sends a line for every step of a delivery, each as a record of its own, many a
// second. A line that arrives after a quiet spell shows at once; the lines that follow it within
// the next 0.1 s are taken into the list together at the end of that time, so a view lays out,
// paints and tells a screen reader of new rows a few times a second, not once for every line.
#include <QAbstractListModel>
#include <QStringList>
#include <QTimer>

namespace views {

class MonitorLines : public QAbstractListModel {
    Q_OBJECT
public:
    MonitorLines();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Appends a line at the end, then drops the oldest while more than kept() are held; the
    // rows follow at once or with the rest of the batch (see above).
    void append(const QString& line);
    // Takes the lines that wait for the end of their batch into the list now (a window that
    // opens shows them all).
    void takeWaiting();
    void clear();
    // Every line, those still waiting included.
    const QStringList& lines();
    static int kept();
    static constexpr int kBatchMs = 100;

private:
    QStringList m_lines;
    QStringList m_waiting;
    QTimer m_batch;
};

// The program's one list.
MonitorLines& monitor_lines();

}  // namespace views
