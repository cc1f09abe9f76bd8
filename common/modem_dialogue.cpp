#include "common/modem_dialogue.h"

#include "common/log_excerpt.h"
#include "common/modcomm.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"

namespace common {

namespace {

constexpr qint64 PollMs = ModemPort::LookIntervalMs;

ModemDialogue::Host g_silentHost;

const QString WaitForDataProc = QStringLiteral("Procedure: WaitForData");
const QString SendToModemProc = QStringLiteral("Procedure: sendtomodem");

}  // namespace

ModemDialogue::ModemDialogue(ModemPort& port, Host* host) : m_port(&port), m_host(host ? host : &g_silentHost) {}

void ModemDialogue::setHost(Host* host) { m_host = host ? host : &g_silentHost; }

void ModemDialogue::SetWaitTrigger(const QByteArray& trigger, AnswerEnd end)
{
    if (m_triggerCount >= MaxTriggers)
        throw platform::TwError(common::modCOMM::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    m_triggers[size_t(m_triggerCount)] = trigger.toLower();
    m_answerEnds[size_t(m_triggerCount)] = end;
    ++m_triggerCount;
}

// A failed step is handed to the error routine and, when it returns, run again.
template <class Step> void ModemDialogue::retried(const QString& callingsub, Step step)
{
    for (;;) {
        try {
            step();
            return;
        } catch (const platform::TwError& e) {
            m_host->errorsub(e, callingsub);
        }
    }
}

// A failed step is handed to the error routine and, when it returns, left behind.
template <class Step> void ModemDialogue::passedOn(const QString& callingsub, Step step)
{
    try {
        step();
    } catch (const platform::TwError& e) {
        m_host->errorsub(e, callingsub);
    }
}

void ModemDialogue::SendToModem(const QByteArray& data, bool clearBuffer) { SendToModem(data, clearBuffer, data); }

void ModemDialogue::SendToModem(const QByteArray& data, bool clearBuffer, const QByteArray& traced)
{
    passedOn(SendToModemProc, [&] {
        QByteArray stale;
        m_port->CommRead(stale, ReadMaximum);
    });
    if (clearBuffer)
        m_buffer.clear();
    passedOn(SendToModemProc, [&] { m_port->CommWrite(data); });
    passedOn(SendToModemProc, [&] {
        if (m_host->logDetail() && !data.isEmpty())
            m_host->logIt(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                          QStringLiteral("Sent:") + ByteTrace(traced));
    });
}

void ModemDialogue::awaitInput(qint64 ms) { m_port->CommWaitInput(qMax<qint64>(0, ms)); }

// One read of what is waiting; a failed read adds nothing.
int ModemDialogue::readInto(QByteArray& received)
{
    QByteArray data;
    const int n = m_port->CommRead(data, ReadMaximum);
    if (n > 0) {
        StripParity(data);
        received += data;
        m_buffer += data;
    }
    return n;
}

int ModemDialogue::searchTriggers() const
{
    const QByteArray lower = m_buffer.toLower();
    for (int i = 0; i < m_triggerCount; ++i) {
        if (lower.contains(m_triggers[size_t(i)]))
            return i + 1;
    }
    return 0;
}

bool ModemDialogue::holdsAnswer(bool waitForAnything) const
{
    return !m_buffer.isEmpty() && (waitForAnything || searchTriggers() != 0);
}

// The answer holding the trigger at `position` (0: any line) has ended when the trigger ends its
// answer itself, or when a CR or LF stands at the trigger's last character or after it.
bool ModemDialogue::answerEnded(int position) const
{
    qsizetype from = 0;
    if (position >= 1 && position <= m_triggerCount) {
        const QByteArray& trigger = m_triggers[size_t(position - 1)];
        const qsizetype at = m_buffer.toLower().indexOf(trigger);
        if (at >= 0 && m_answerEnds[size_t(position - 1)] == AnswerEnd::Trigger)
            return true;
        if (at >= 0)
            from = at + qMax<qsizetype>(0, trigger.size() - 1);
    }
    for (qsizetype i = from; i < m_buffer.size(); ++i) {
        if (m_buffer.at(i) == '\r' || m_buffer.at(i) == '\n')
            return true;
    }
    return false;
}

int ModemDialogue::WaitForData(int waitSeconds, bool getDataAfter, bool waitForAnything)
{
    m_host->resetErrorCounters();
    const qint64 start = platform::clock().monotonicMs();
    const qint64 limit = qint64(waitSeconds) * 1000;
    // The wait ends with the first look after its seconds have passed, as a look every 0.1 s
    // would; bytes that arrive before then end it at once. A wait of no seconds is that one look,
    // even when bytes already waiting end it within the millisecond it began: another look would
    // wait up to 0.1 s for bytes that may never come.
    const qint64 end = start + limit + PollMs;
    int result = 0;
    QByteArray received;
    for (;;) {
        // An answer already in the buffer needs no more bytes: only the one look at the port.
        retried(WaitForDataProc,
                [&] { awaitInput(holdsAnswer(waitForAnything) ? 0 : end - platform::clock().monotonicMs()); });
        retried(WaitForDataProc, [&] { readInto(received); });
        if (!m_buffer.isEmpty()) {
            if (waitForAnything) {
                result = 1;
                break;
            }
            result = searchTriggers();
        }
        if (result != 0 || limit == 0 || platform::clock().monotonicMs() - start > limit)
            break;
    }
    if (getDataAfter && result > 0) {
        // The rest of the answer: what arrives within 0.1 s, and no longer than until the answer
        // has ended (what already waits at the port is read even then).
        const int position = waitForAnything ? 0 : result;
        const qint64 after = platform::clock().monotonicMs() + PollMs;
        bool looked = false;
        while (!looked || (!answerEnded(position) && platform::clock().monotonicMs() < after)) {
            retried(WaitForDataProc,
                    [&] { awaitInput(answerEnded(position) ? 0 : after - platform::clock().monotonicMs()); });
            retried(WaitForDataProc, [&] { readInto(received); });
            looked = true;
        }
    }
    retried(WaitForDataProc, [&] {
        if (m_host->logDetail() && !received.isEmpty())
            m_host->logIt(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                          QStringLiteral("Received:") + ByteTrace(received.left(common::kLogExcerptChars))
                              + common::omitted_beyond(received.size()));
    });
    return result;
}

bool ModemDialogue::WaitForConnect(int waitSeconds)
{
    ClearWaitTriggers();
    SetWaitTrigger("CONNECT");
    SetWaitTrigger("BUSY");
    SetWaitTrigger("NO DIAL");
    SetWaitTrigger("NO CARRIER");
    bool carrier = false;
    const qint64 start = platform::clock().monotonicMs();
    const qint64 limit = qint64(waitSeconds) * 1000;
    int r = 0;
    do {
        // Carrier detect announces nothing: it is looked at every pass, and a pass ends early
        // only when bytes arrive.
        awaitInput(PollMs);
        bool cd = carrier;
        if (m_port->CommReadCD(common::modCOMM::CarrierDetect, cd) == 0)
            carrier = cd;
        r = WaitForData(0, false, false);
    } while (!(platform::clock().monotonicMs() - start > limit || r >= 1 || carrier));
    if (carrier || r == 1) {
        // Collect the rest of the connect message.
        awaitInput(answerEnded(r == 1 ? 1 : 0) ? 0 : PollMs);
        WaitForData(0, false, false);
        return true;
    }
    return false;
}

QByteArray& ModemDialogue::StripParity(QByteArray& bytes)
{
    for (char& c : bytes) {
        if (static_cast<unsigned char>(c) > 127)
            c = char(static_cast<unsigned char>(c) - 128);
    }
    return bytes;
}

QString ModemDialogue::ByteTrace(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32) {
            out += QChar(c);
            continue;
        }
        switch (c) {
        case 2: out += QLatin1String("<STX>"); break;
        case 3: out += QLatin1String("<ETX>"); break;
        case 4: out += QLatin1String("<EOT>"); break;
        case 6: out += QLatin1String("<ACK>"); break;
        case 10: out += QLatin1String("<LF>"); break;
        case 13: out += QLatin1String("<CR>"); break;
        case 21: out += QLatin1String("<NAK>"); break;
        case 23: out += QLatin1String("<ETB>"); break;
        case 26: out += QLatin1String("<SUB>"); break;
        case 27: out += QLatin1String("<ESC>"); break;
        case 30: out += QLatin1String("<RS>"); break;
        case 31: out += QLatin1String("<US>"); break;
        default: out += QLatin1Char('<') + QString::number(c) + QLatin1Char('>'); break;
        }
    }
    return out;
}

}  // namespace common
