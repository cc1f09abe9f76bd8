#include "twpdial/engine/status_lines.h"

#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"

namespace frmRHSched {

void SendToClient(QString& dataout, int DataType)
{
    if (dataout.size() > twipc::kMaxTextBytes)
        dataout.truncate(twipc::kMaxTextBytes);
    if (!twipc::mainWindowExists())
        return;
    twipc::postToMainWindow(quint32(DataType), dataout);
    dataout = twipc::cutToRecord(dataout);
}

}  // namespace frmRHSched

namespace twpdial {

void MainWindowMonitor::monitorLine(const QString& line)
{
    QString text = line;
    frmRHSched::SendToClient(text, int(twipc::COPYDATA_MONITOR));
}

void flush_status_lines() { twipc::flushPosted(kStatusFlushMs); }

}  // namespace twpdial
