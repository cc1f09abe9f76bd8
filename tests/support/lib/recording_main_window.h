/*
 * Sets itself as the IPC client when built and clears the client when destroyed, so two of these
 * must not overlap. Its public fields are both the script a test sets and the log it reads.
 */
#pragma once
// A main window for the engine's tests: installed as the main-window client, it says whether the
// main window lives and records every record sent to it.
#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace twtest {

class RecordingMainWindow : public platform::ipc::MainWindowClient {
public:
    struct Record {
        quint32 kind;
        QString text;
    };

    RecordingMainWindow() { platform::ipc::setClient(this); }
    ~RecordingMainWindow() override { platform::ipc::setClient(nullptr); }

    bool mainWindowExists() override
    {
        ++existsCalls;
        return alive;
    }
    platform::ipc::SendResult sendToMainWindow(quint32 kind, const QString& text) override
    {
        // A send to a dead window is neither counted nor recorded, and onSend does not run.
        if (!alive)
            return platform::ipc::SendResult::NoMainWindow;
        ++sendCalls;
        // The record keeps the text as cutToRecord() returns it, while onSend gets the full text.
        if (result == platform::ipc::SendResult::Sent)
            records.push_back({kind, platform::ipc::cutToRecord(text)});
        // Runs before result is read for the return, so a callback that changes result changes
        // this send's answer.
        if (onSend)
            onSend(kind, text);
        return result;
    }

    QStringList texts(quint32 kind) const
    {
        QStringList out;
        for (const Record& r : records)
            if (r.kind == kind)
                out << r.text;
        return out;
    }

    bool alive = true;
    platform::ipc::SendResult result = platform::ipc::SendResult::Sent;
    int existsCalls = 0;
    int sendCalls = 0;
    std::vector<Record> records;
    std::function<void(quint32, const QString&)> onSend;
};

}  // namespace twtest
