#pragma once
// Status texts and monitor lines from the engine to the main window, over the main window's
// channel (platform/ipc): kind 2 (COPYDATA_MONITOR) a line for the activity monitor, kind 3
// (COPYDATA_STATUS) the engine's present activity, the empty text meaning idle.
//
// The records go over one kept connection and no delivery waits for the main window: a main
// window that is busy for a while gets every record, in order, once it takes them again
// (platform/ipc/main_window_link.h). At its end the engine gives them a bounded moment to go out.
#include "twpdial/engine/engine_log.h"

#include <QString>
#include <QtGlobal>

namespace twpdial::frmRHSched {

// Cuts dataout to its first 2047 characters (also when no main window exists) and, when a main
// window exists, hands it over with the kind; dataout then holds the text as it travels (cut to
// what fits the record). Nothing the main window answers is looked at.
void SendToClient(QString& dataout, int DataType);

}  // namespace twpdial::frmRHSched

namespace twpdial {

// How long the engine's end waits for records the main window has not taken yet.
inline constexpr qint64 kStatusFlushMs = 2000;

// The engine log's monitor: every monitor line goes to the main window as kind 2.
class MainWindowMonitor : public MonitorSink {
public:
    void monitorLine(const QString& line) override;
};

// Before the engine ends: lets the records still queued reach the main window (bounded).
void flush_status_lines();

}  // namespace twpdial
