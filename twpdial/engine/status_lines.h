#pragma once
// Status texts and monitor lines from the engine to the main window, over the main window's
// channel (platform/ipc): kind 2 (COPYDATA_MONITOR) a line for the activity monitor, kind 3
// (COPYDATA_STATUS) the engine's present activity, the empty text meaning idle.
//
// Each record waits for the main window's answer, but never for long: a record that is not
// answered within the channel's time-out is dropped, and for a while after such a time-out the
// records that follow are dropped at once, so a main window that stopped answering slows the
// engine by one time-out now and then, not by one per log line.
#include "twpdial/engine/engine_log.h"

#include <QString>
#include <QtGlobal>

namespace frmRHSched {

// Cuts dataout to its first 2047 characters (also when no main window exists) and, when a main
// window exists, sends it with the kind; after a sent record dataout holds the text as it
// travelled (cut to what fits the record). Nothing the main window answers is looked at.
void SendToClient(QString& dataout, int DataType);

}  // namespace frmRHSched

namespace twpdial {

// How long records are dropped after a time-out.
inline constexpr qint64 kStalledMainWindowQuietMs = 30000;

// The engine log's monitor: every monitor line goes to the main window as kind 2.
class MainWindowMonitor : public MonitorSink {
public:
    void monitorLine(const QString& line) override;
};

// Tests: forgets an earlier time-out.
void reset_status_channel();

}  // namespace twpdial
