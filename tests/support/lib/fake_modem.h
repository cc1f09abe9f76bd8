#pragma once
// A Hayes modem on a pty pair, for tests that drive modCOMM on a real device. The code under test
// opens devicePath() (the pty's slave); the fake works the master side on the Qt event loop, so
// it answers whenever the test's waits process events (FastWaiter included) and never needs a
// real sleep.
//
// Command mode: command lines ("AT...", ended by CR) are recorded and answered from a reply
// script; echo (E0/E1) and verbose or numeric result codes (V1/V0) follow the commands, ATZ and
// AT&F restore both. A dial answered with CONNECT puts the modem online: the bytes that follow go
// to the far end (FakeModemFarEnd), and what the far end sends goes back to the port.
//
// Leaving data mode: "+++" after a quiet guard time gives OK in command mode with the call kept
// (ATO returns to it, ATH ends it). A pty carries no DTR, so the DTR-drop hang-up the senders do
// cannot be seen; instead an "AT" line that starts after a quiet guard time in data mode ends the
// call the way a DTR drop would and is then taken as a command.
//
// Text messages (3GPP TS 27.005 text mode): the modem starts in PDU mode, so "AT+CMGS=" with a
// quoted number is refused until "AT+CMGF=1" was accepted (a rule for "AT+CMGF=1" that answers
// ERROR keeps PDU mode). In text mode "AT+CMGS=\"<da>\"" gives "\r\n> " and starts the text entry:
// every byte is echoed (with echo on), each CR gets a new prompt, Ctrl-Z submits ("+CMGS: <mr>",
// "OK" unless scripted otherwise) and ESC cancels. Submissions are recorded with their number and
// text (CRs inside it kept). A prompt delay holds the prompt and the text entry back: what comes
// before it is taken in command mode, as a modem not yet ready for the text would take it. A
// refusal of "AT+CMGS=" given with a delay comes late the same way: what arrives before it is
// taken in command mode.
//
// Outside a text entry, as real modems do, an ESC is not passed over: it stays at the start of
// the command line, and a line that starts with it is refused with ERROR (and recorded among the
// commands as it came). A Ctrl-Z there is passed over, unless setCtrlZInCommandLine makes it stay
// in the line as some modems keep it. A backspace takes the line's last character.
//
// Fake time: a pty hands bytes over in the kernel's own time, which a FastWaiter does not wait
// for, so a loaded machine could let fake seconds pass before an answer shows. The fake's own
// writes therefore return only once the port can read them, and FakeModemPort (below) returns
// from a write only once the fake has read and answered it. Tests on fake time use FakeModemPort.
#include "common/modem_port.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <deque>

class QSocketNotifier;
class QTimer;

namespace twtest {

class FakeModem;

class FakeModemFarEnd {
public:
    virtual ~FakeModemFarEnd() = default;
    // The call is up (CONNECT has gone to the port).
    virtual void connected(FakeModem& modem) { Q_UNUSED(modem); }
    // Bytes the port sent in data mode.
    virtual void received(FakeModem& modem, const QByteArray& bytes) = 0;
    // The call ended (hang-up by the port or by FakeModem::farEndHangUp).
    virtual void hungUp(FakeModem& modem) { Q_UNUSED(modem); }
};

class FakeModem : public QObject {
    Q_OBJECT
public:
    struct Reply {
        enum Kind { Ok, Error, Silence, Connect, Busy, NoCarrier, NoDialtone, Text, TextEntry };
        Kind kind = Ok;
        int baud = -1;  // Connect: -1 the modem's connect speed, 0 a plain "CONNECT"
        QByteArray text;  // Text: sent as given, no framing
        qint64 delayMs = 0;  // the answer comes this long after the command (platform::clock()), as
            // a dial's "OK" comes only once the modem has dialled; a command
            // that arrives meanwhile cancels it

        // The same answer, given `ms` after the command.
        Reply after(qint64 ms) const
        {
            Reply r = *this;
            r.delayMs = ms;
            return r;
        }

        static Reply ok() { return {Ok, -1, {}}; }
        static Reply error() { return {Error, -1, {}}; }
        static Reply silence() { return {Silence, -1, {}}; }
        static Reply connect(int baud = -1) { return {Connect, baud, {}}; }
        static Reply busy() { return {Busy, -1, {}}; }
        static Reply noCarrier() { return {NoCarrier, -1, {}}; }
        static Reply noDialtone() { return {NoDialtone, -1, {}}; }
        static Reply raw(const QByteArray& bytes) { return {Text, -1, bytes}; }
        // The text entry of "AT+CMGS=" opens (with its prompt); used for a delayed prompt.
        static Reply textEntry() { return {TextEntry, -1, {}}; }
    };

    // The answer to a Ctrl-Z; used in turn, the last one repeats.
    struct Submit {
        enum Kind { Accept, Error, CmsError, Silence };
        Kind kind = Accept;
        int code = 0;  // CmsError: the error number
        qint64 reportAfterMs = -1;  // Accept: "+CDS" this long later (-1: none)

        static Submit accept() { return {}; }
        static Submit acceptWithReport(qint64 ms) { return {Accept, 0, ms}; }
        static Submit error() { return {Error, 0, -1}; }
        static Submit cmsError(int n) { return {CmsError, n, -1}; }
        static Submit silence() { return {Silence, 0, -1}; }
    };
    struct Submission {
        QByteArray number;
        QByteArray text;
    };

    explicit FakeModem(QObject* parent = nullptr);
    ~FakeModem() override;

    bool isValid() const { return m_master >= 0; }
    QString devicePath() const { return m_slavePath; }

    // Reply script: the rule added last whose pattern matches a command line answers it. A
    // pattern is a whole command line or a prefix ending in '*' ("ATD*"), compared without case.
    // The replies are used in turn; the last one repeats. Built in: "AT*" OK, "ATD*" CONNECT,
    // "ATH*" OK.
    void on(const QByteArray& pattern, QList<Reply> replies);
    void on(const QByteArray& pattern, Reply reply) { on(pattern, QList<Reply>{reply}); }

    void onSubmit(QList<Submit> answers)
    {
        m_submitAnswers = std::move(answers);
        m_submitUsed = 0;
    }
    // Without the prompt the text entry still starts (as on modems that send none).
    void setSmsPrompt(bool on) { m_smsPrompt = on; }
    // The prompt (and the text entry) comes this long after an accepted "AT+CMGS=" (platform::clock()).
    void setSmsPromptDelay(qint64 ms) { m_smsPromptDelayMs = ms; }
    bool textMode() const { return m_textMode; }
    bool inTextEntry() const { return m_smsEntry; }
    const QList<Submission>& submissions() const { return m_submissions; }
    int cancelledTexts() const { return m_cancelled; }

    void setCtrlZInCommandLine(bool on) { m_ctrlZInLine = on; }

    void setEcho(bool on) { m_echo = on; }
    bool echo() const { return m_echo; }
    void setVerbose(bool on) { m_verbose = on; }
    void setConnectBaud(int baud) { m_connectBaud = baud; }
    // Bytes go out at this line speed (10 bits a byte) on platform::clock(), both ways: to the port,
    // and in a call from the port to the far end; 0: at once.
    void setPacing(int baud) { m_pacingBaud = baud; }
    void setGuardMs(qint64 ms) { m_guardMs = ms; }
    void setFarEnd(FakeModemFarEnd* farEnd) { m_farEnd = farEnd; }

    // Every command line in arrival order (as sent, without the CR), and every dial string (what
    // followed ATD, without a leading T or P).
    const QList<QByteArray>& commands() const { return m_commands; }
    const QList<QByteArray>& dialled() const { return m_dialled; }
    // Data-mode bytes that reached the far end (also kept when no far end is set).
    const QByteArray& dataReceived() const { return m_data; }
    bool inCall() const { return m_inCall; }
    bool online() const { return m_inCall && m_dataMode; }
    int hangUps() const { return m_hangUps; }

    // Bytes to the port (the far end's answer, an unsolicited "RING").
    void sendToPort(const QByteArray& bytes);
    // The far end ends the call: NO CARRIER, back to command mode.
    void farEndHangUp();

    // Every line that a CR ended in command mode, as it stood (commands or not).
    const QList<QByteArray>& endedLines() const { return m_endedLines; }
    // Every byte read from the port, in order.
    const QByteArray& wireFromPort() const { return m_wire; }

    // Bytes read from the port so far; reads and handles the port's bytes until `total` have come
    // (bounded by a second of real time).
    qint64 bytesFromPort() const { return m_fromPort; }
    void settleFromPort(qint64 total);

private:
    struct Rule {
        QByteArray pattern;
        QList<Reply> replies;
        int used = 0;
    };

    void onReadable();
    void feed(char c);
    void feedData(char c);
    void feedText(char c);
    // "AT+CMGS=..." and "AT+CMGF=..."; true when the line was one of them.
    bool smsCommand(const QByteArray& line, const Reply& reply);
    void openTextEntry();
    void flushProbe();
    void runCommand(const QByteArray& line);
    struct Effects {
        bool hangUp = false;
        bool online = false;
        bool dialled = false;
        QByteArray dial;
    };
    // Takes a command apart; with `apply` its settings (echo, result form, resets) take effect.
    Effects scan(const QByteArray& body, bool apply);
    Reply replyFor(const QByteArray& line);
    void sendResult(const Reply& r);
    // The result of a command and what it does to the call.
    void answer(const Reply& r);
    // Data-mode bytes on their way to the far end.
    void toFarEnd(const QByteArray& bytes);
    void endCall();
    void writeOut(const QByteArray& bytes);
    void pump();
    void flushPending();
    int slaveWaiting() const;

    int m_master = -1;
    int m_slaveKeep = -1;  // keeps the pty alive (and readable) between the port's opens
    QString m_slavePath;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer* m_pumpTimer = nullptr;

    QList<Rule> m_rules;
    bool m_echo = true;
    bool m_verbose = true;
    int m_connectBaud = 1200;
    int m_pacingBaud = 0;
    qint64 m_guardMs = 1000;
    FakeModemFarEnd* m_farEnd = nullptr;

    QByteArray m_line;
    bool m_inCall = false;
    bool m_dataMode = false;
    qint64 m_lastDataMs = 0;
    bool m_probing = false;
    QByteArray m_probe;

    bool m_textMode = false;
    bool m_smsEntry = false;
    bool m_smsPrompt = true;
    qint64 m_smsPromptDelayMs = 0;
    QByteArray m_smsNumber;
    QByteArray m_smsText;
    QList<Submit> m_submitAnswers;
    int m_submitUsed = 0;
    QList<Submission> m_submissions;
    int m_cancelled = 0;
    int m_messageReference = 0;

    bool m_ctrlZInLine = false;
    QList<QByteArray> m_endedLines;
    QByteArray m_wire;
    QList<QByteArray> m_commands;
    QList<QByteArray> m_dialled;
    QByteArray m_data;
    int m_hangUps = 0;

    std::deque<std::pair<double, char>> m_paced;  // due time (ms) and byte
    double m_lastDue = 0;
    std::deque<std::pair<double, char>> m_pacedToFar;  // due time (ms) and byte
    double m_lastDueToFar = 0;
    std::deque<std::pair<qint64, Reply>> m_deferred;  // due time (ms) and answer
    QByteArray m_pending;  // written bytes the pty had no room for yet
    qint64 m_fromPort = 0;
};

// The real port (modCOMM on a COM number that the test maps to the fake's pty) whose writes
// take effect at once: each returns after the fake modem has read and answered it.
class FakeModemPort : public common::ModemPort {
public:
    FakeModemPort(int portNumber, FakeModem& modem) : m_real(portNumber), m_modem(modem) {}

    int CommOpen(const QString& device, const QString& settings) override { return m_real.CommOpen(device, settings); }
    int CommSet(const QString& settings) override { return m_real.CommSet(settings); }
    int CommClose() override { return m_real.CommClose(); }
    int CommRead(QByteArray& data, int maximum) override { return m_real.CommRead(data, maximum); }
    int CommWrite(const QByteArray& data) override;
    int CommReadCD(int mask, bool& state) override { return m_real.CommReadCD(mask, state); }
    int CommSetLine(int line, bool state) override { return m_real.CommSetLine(line, state); }
    void CommWaitInput(qint64 ms) override { m_real.CommWaitInput(ms); }

private:
    common::CommModemPort m_real;
    FakeModem& m_modem;
    qint64 m_written = 0;
};

}  // namespace twtest
