#include "twp/views/monitor_lines.h"

namespace views {

namespace {
// The activity monitor keeps this many of the latest lines.
constexpr int kMonitorLinesKept = 500;
}  // namespace

int MonitorLines::kept() { return kMonitorLinesKept; }

int MonitorLines::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_lines.size()); }

QVariant MonitorLines::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size() || role != Qt::DisplayRole)
        return {};
    return m_lines.at(index.row());
}

void MonitorLines::append(const QString& line)
{
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines << line;
    endInsertRows();
    const int excess = int(m_lines.size()) - kMonitorLinesKept;
    if (excess > 0) {
        beginRemoveRows({}, 0, excess - 1);
        m_lines.remove(0, excess);
        endRemoveRows();
    }
}

void MonitorLines::clear()
{
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

MonitorLines& monitor_lines()
{
    static MonitorLines lines;
    return lines;
}

}  // namespace views
