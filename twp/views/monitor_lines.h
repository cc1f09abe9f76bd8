#pragma once
// The lines of the activity monitor: the engine's monitor lines as they arrive, the latest 500
// kept. They gather while the monitor window is not shown; the monitor window views this model
// and empties it when it closes.
#include <QAbstractListModel>
#include <QStringList>

namespace views {

class MonitorLines : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Appends a line at the end, then drops the oldest while more than kept() are held.
    void append(const QString& line);
    void clear();
    const QStringList& lines() const { return m_lines; }
    static int kept();

private:
    QStringList m_lines;
};

// The program's one list.
MonitorLines& monitor_lines();

}  // namespace views
