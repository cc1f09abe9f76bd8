#include "twpdial/engine/status_lines.h"

#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"
#include "platform/seams/clock.h"

#include <optional>

namespace {

// The monotonic time until which records are dropped after a time-out.
std::optional<qint64> g_quietUntil;

bool quiet()
{
    if (!g_quietUntil)
        return false;
    if (tw::clock().monotonicMs() < *g_quietUntil)
        return true;
    g_quietUntil.reset();
    return false;
}

}  // namespace

namespace frmRHSched {

void SendToClient(QString& dataout, int DataType)
{
    if (dataout.size() > twipc::kMaxTextBytes)
        dataout.truncate(twipc::kMaxTextBytes);
    if (!twipc::mainWindowExists() || quiet())
        return;
    const twipc::SendResult r = twipc::sendToMainWindow(quint32(DataType), dataout);
    if (r == twipc::SendResult::Sent)
        dataout = twipc::cutToRecord(dataout);
    else if (r == twipc::SendResult::TimedOut)
        g_quietUntil = tw::clock().monotonicMs() + twpdial::kStalledMainWindowQuietMs;
}

}  // namespace frmRHSched

namespace twpdial {

void MainWindowMonitor::monitorLine(const QString& line)
{
    QString text = line;
    frmRHSched::SendToClient(text, int(twipc::COPYDATA_MONITOR));
}

void reset_status_channel() { g_quietUntil.reset(); }

}  // namespace twpdial
