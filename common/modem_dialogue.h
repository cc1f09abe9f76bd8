#pragma once
// The text conversation with a modem, shared by the engine's modem senders and the main program's
// modem scan: send a command, then wait until what came back contains one of a few expected texts
// (the wait triggers) or a time runs out. Everything received since the last clearing send collects
// in one receive buffer, parity bits removed, and each wait searches all of it.
//
// Waits sleep until bytes arrive at the port or their time is up (ModemPort::CommWaitInput,
// through the wait seam), so the program's events go on, an answer is seen as soon as it is on
// the line, and a FastWaiter runs a 60-second wait in a test in milliseconds. A port that cannot
// say when bytes arrive is looked at every 0.1 s instead. Deadlines are on platform::clock()'s
// monotonic clock: a wait across midnight (or a clock change) still ends after its own seconds.
//
// The program supplies its log writer and error routine through Host: the engine writes the byte
// traces at log level 2 and retries through its error routine; the modem scan writes no traces.
#include "common/modcomm.h"
#include "common/modem_port.h"
#include "platform/seams/tw_error.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace common {

class ModemDialogue {
public:
    static constexpr int MaxTriggers = 11;
    static constexpr int ReadMaximum = 1000;

    class Host {
    public:
        virtual ~Host() = default;
        // True when byte traces are to be written (log level 2).
        virtual bool logDetail() const { return false; }
        // Writes one line; the dialogue passes the type "detail" and the targets "monitor/disk".
        virtual void logIt(const QString& messageType, const QString& targetLog, const QString& message)
        {
            Q_UNUSED(messageType);
            Q_UNUSED(targetLog);
            Q_UNUSED(message);
        }
        // The error routine's counters start again when a wait starts.
        virtual void resetErrorCounters() {}
        // Called with a failure inside a step and the "Procedure: ..." text. Returning means go on
        // (the wait runs the step again, the send goes on with its next step); the routine may end
        // the program instead. Without a routine the failure passes on to the caller.
        virtual void errorsub(const platform::TwError& error, const QString& callingsub)
        {
            Q_UNUSED(callingsub);
            throw error;
        }
    };

    explicit ModemDialogue(ModemPort& port, Host* host = nullptr);

    void setPort(ModemPort& port) { m_port = &port; }
    ModemPort& port() const { return *m_port; }
    void setHost(Host* host);

    // Where the answer that holds a trigger ends. Most answers are lines: what follows the
    // trigger up to the line end belongs to it (" 2400" after "CONNECT"). Some end with the
    // trigger itself and no line end ever follows: a prompt that waits for the text (">"), the
    // last byte of a frame (ETX). Nothing more of those is waited for once the trigger is there.
    enum class AnswerEnd { LineEnd, Trigger };

    void ClearWaitTriggers() { m_triggerCount = 0; }
    // Appends the lower-cased text as the next trigger. A twelfth without a clear raises the
    // run-time error 9 (subscript out of range) in the caller.
    void SetWaitTrigger(const QByteArray& trigger, AnswerEnd end = AnswerEnd::LineEnd);

    // Drops what is waiting at the port, empties the receive buffer when asked, writes the text.
    void SendToModem(const QByteArray& data, bool clearBuffer);
    // The same, with the trace showing `traced` instead of the data (a log-on with a password).
    void SendToModem(const QByteArray& data, bool clearBuffer, const QByteArray& traced);

    // Waits until a trigger is in the receive buffer (its position, 1 to 11, the first in list
    // order), any data at all with waitForAnything (1), or `waitSeconds` and one look interval
    // have passed (0). getDataAfter collects, after a match, what arrives within 0.1 s, ending
    // sooner once the answer has ended: at a CR or LF at or after the trigger's end, or at once
    // for a trigger that ends its answer itself (then only what is already at the port is read).
    int WaitForData(int waitSeconds, bool getDataAfter, bool waitForAnything);

    // After a dial: true once carrier detect is on or "CONNECT" came; false on "BUSY",
    // "NO DIAL", "NO CARRIER" or when `waitSeconds` have passed. Carrier detect is looked at
    // every 0.2 s at most; an answer ends a pass when it arrives.
    bool WaitForConnect(int waitSeconds);

    QByteArray& receive_buffer() { return m_buffer; }
    int wait_trigger_count() const { return m_triggerCount; }
    // Position 1 to wait_trigger_count().
    const QByteArray& wait_trigger(int position) const { return m_triggers.at(size_t(position - 1)); }

    // Lowers every byte above 127 by 128 (7-bit lines deliver the parity bit as bit 7); in place.
    static QByteArray& StripParity(QByteArray& bytes);
    // Control characters as names: <STX>, <CR>, <LF>, ... and <7> for those without a name.
    static QString ByteTrace(const QByteArray& bytes);

private:
    void awaitInput(qint64 ms);
    int readInto(QByteArray& received);
    int searchTriggers() const;
    bool holdsAnswer(bool waitForAnything) const;
    bool answerEnded(int position) const;
    template <class Step> void retried(const QString& callingsub, Step step);
    template <class Step> void passedOn(const QString& callingsub, Step step);

    ModemPort* m_port;
    Host* m_host;
    QByteArray m_buffer;
    std::array<QByteArray, MaxTriggers> m_triggers;
    std::array<AnswerEnd, MaxTriggers> m_answerEnds{};
    int m_triggerCount = 0;
};

}  // namespace common
