#include "twpdial/engine/status_lines.h"

#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"

namespace twpdial::frmRHSched {

void SendToClient(QString& dataout, int DataType)
{
    if (dataout.size() > platform::ipc::kMaxTextBytes)
        dataout.truncate(platform::ipc::kMaxTextBytes);
    if (!platform::ipc::mainWindowExists())
        return;
    platform::ipc::postToMainWindow(quint32(DataType), dataout);
    dataout = platform::ipc::cutToRecord(dataout);
}

}  // namespace twpdial::frmRHSched

namespace twpdial {

void MainWindowMonitor::monitorLine(const QString& line)
{
    QString text = line;
    twpdial::frmRHSched::SendToClient(text, int(platform::ipc::COPYDATA_MONITOR));
}

void flush_status_lines() { platform::ipc::flushPosted(kStatusFlushMs); }

}  // namespace twpdial
