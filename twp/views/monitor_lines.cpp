#include "twp/views/monitor_lines.h"

namespace views {

namespace {
// The activity monitor keeps this many of the latest lines.
constexpr int kMonitorLinesKept = 500;
}  // namespace

MonitorLines::MonitorLines()
{
    m_batch.setSingleShot(true);
    m_batch.setInterval(kBatchMs);
    connect(&m_batch, &QTimer::timeout, this, [this] {
        // Lines that arrive during the next batch wait for its end too.
        if (!m_waiting.isEmpty()) {
            takeWaiting();
            m_batch.start();
        }
    });
}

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
    m_waiting << line;
    // Lines beyond the kept ones never need to reach the list.
    if (m_waiting.size() > kMonitorLinesKept)
        m_waiting.remove(0, m_waiting.size() - kMonitorLinesKept);
    if (m_batch.isActive())
        return;
    takeWaiting();
    m_batch.start();
}

void MonitorLines::takeWaiting()
{
    if (m_waiting.isEmpty())
        return;
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row + int(m_waiting.size()) - 1);
    m_lines << m_waiting;
    m_waiting.clear();
    endInsertRows();
    const int excess = int(m_lines.size()) - kMonitorLinesKept;
    if (excess > 0) {
        beginRemoveRows({}, 0, excess - 1);
        m_lines.remove(0, excess);
        endRemoveRows();
    }
}

const QStringList& MonitorLines::lines()
{
    takeWaiting();
    return m_lines;
}

void MonitorLines::clear()
{
    m_batch.stop();
    m_waiting.clear();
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
