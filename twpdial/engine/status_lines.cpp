#include "twpdial/engine/status_lines.h"

#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"

namespace twpdial {

namespace {

// Hands text (at most 2047 characters) to the main window when one exists; false when none does.
bool post(const QString& text, int kind)
{
    if (!platform::ipc::mainWindowExists())
        return false;
    platform::ipc::postToMainWindow(quint32(kind), text);
    return true;
}

}  // namespace

}  // namespace twpdial

namespace twpdial::frmRHSched {

void SendToClient(QString& dataout, int DataType)
{
    if (dataout.size() > platform::ipc::kMaxTextBytes)
        dataout.truncate(platform::ipc::kMaxTextBytes);
    if (post(dataout, DataType))
        dataout = platform::ipc::cutToRecord(dataout);
}

}  // namespace twpdial::frmRHSched

namespace twpdial {

void MainWindowMonitor::monitorLine(const QString& line)
{
    // The text as it travels is of no use here: it is not made.
    post(line.size() > platform::ipc::kMaxTextBytes ? line.left(platform::ipc::kMaxTextBytes) : line,
         int(platform::ipc::COPYDATA_MONITOR));
}

void flush_status_lines() { platform::ipc::flushPosted(kStatusFlushMs); }

}  // namespace twpdial
