/*
 * Plays a modem on the master side of a pseudo-terminal whose slave the port under test opens.
 * Incoming bytes pass one by one through feed() to the command line, the SMS text or the call's
 * data, depending on m_dataMode and m_smsEntry. A finished command takes a scripted reply, and
 * what the modem says leaves through writeOut(). Late replies and paced bytes wait in queues that
 * pump() empties by the platform clock, so they need a running event loop, while flushPending()
 * and settleFromPort() wait briefly on real time.
 */
#include "tests/support/lib/fake_modem.h"

#include "platform/seams/clock.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace twtest {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

FakeModem::FakeModem(QObject* parent) : QObject(parent)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Each early return leaves m_master at -1, which the loops below take as having no pty, and
    // creates neither notifiers nor timer.
    if (m_master < 0)
        return;
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

    // Holding the slave open keeps the master from reporting a hang-up each time the port under
    // test closes, and raw mode keeps the line discipline from echoing or translating before the
    // port is first opened.
    m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slaveKeep >= 0) {
        termios t{};
        if (::tcgetattr(m_slaveKeep, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(m_slaveKeep, TCSANOW, &t);
        }
    }

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &FakeModem::onReadable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    // A pty is writable nearly all the time, so an enabled notifier would fire without end;
    // flushPending() turns it on only while bytes are stuck.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &FakeModem::flushPending);
    m_pumpTimer = new QTimer(this);
    m_pumpTimer->setInterval(1);
    connect(m_pumpTimer, &QTimer::timeout, this, &FakeModem::pump);

    // replyFor() searches from the newest rule back, so ATD* wins over AT* here, and a rule added
    // later by a test wins over all three.
    on("AT*", Reply::ok());
    on("ATD*", Reply::connect());
    on("ATH*", Reply::ok());
}

FakeModem::~FakeModem()
{
    // The notifiers go before the descriptors they watch are closed; left to QObject's own
    // clean-up they would outlive them.
    delete m_readNotifier;
    delete m_writeNotifier;
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    if (m_master >= 0)
        ::close(m_master);
}

void FakeModem::on(const QByteArray& pattern, QList<Reply> replies)
{
    // An empty list is ignored because replyFor() relies on there being a last reply. Patterns are
    // kept in upper case, as the lines are compared that way.
    if (!replies.isEmpty())
        m_rules.append({pattern.toUpper(), std::move(replies), 0});
}

void FakeModem::onReadable()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;  // EAGAIN: all read; EIO: no slave open
        // settleFromPort() compares this running total with what the port has written.
        m_fromPort += n;
        m_wire.append(buf, n);
        for (ssize_t i = 0; i < n; ++i)
            feed(buf[i]);
    }
}

void FakeModem::feed(char c)
{
    // The mode is looked up for each byte because one byte can change it: after the CR that ends
    // AT+CMGS, the rest of the same read may already be message text.
    if (m_dataMode) {
        feedData(c);
        return;
    }
    if (m_smsEntry) {
        feedText(c);
        return;
    }
    if (c == 26 && !m_ctrlZInLine)
        return;  // outside a text entry a modem passes over Ctrl-Z
    // Echoed before it is acted on, so the echo of the CR comes ahead of the command's result.
    if (m_echo)
        writeOut(QByteArray(1, c));
    if (c == '\r') {
        // Kept untrimmed and whether or not it is a command; m_commands takes only trimmed lines
        // that runCommand() recognises.
        m_endedLines.append(m_line);
        const QByteArray line = m_line.trimmed();
        m_line.clear();
        runCommand(line);
    } else if (c == '\b') {
        // On an empty line this does nothing. A line feed is dropped below, so CR LF ends one
        // line, not two.
        m_line.chop(1);
    } else if (c != '\n') {
        m_line += c;
    }
}

void FakeModem::feedData(char c)
{
    const qint64 now = platform::clock().monotonicMs();
    // With a guard of 1000 ms, a byte at 5000 has quiet before it when the last came at 4000 or
    // earlier.
    const bool quietBefore = now - m_lastDataMs >= m_guardMs;
    m_lastDataMs = now;
    // From here bytes are held in m_probe until they prove to be an escape, a command or plain
    // data. "+" then "x" matches neither, so both go on to the far end as "+x". No quiet time is
    // asked for after the third plus.
    if (!m_probing && quietBefore && (c == '+' || upper(c) == 'A'))
        m_probing = true;
    if (!m_probing) {
        toFarEnd(QByteArray(1, c));
        return;
    }
    m_probe += c;
    if (m_probe == "+++") {
        // Escape to command mode; the call stays up.
        m_probe.clear();
        m_probing = false;
        m_dataMode = false;
        sendResult(Reply::ok());
        return;
    }
    if (QByteArray("+++").startsWith(m_probe) || (m_probe.size() == 1 && upper(c) == 'A'))
        return;
    if (m_probe.size() == 2 && upper(m_probe[0]) == 'A' && upper(m_probe[1]) == 'T') {
        // A command after a quiet time: the call ends as after a DTR drop, the line is a command.
        m_probe.clear();
        m_probing = false;
        // endCall() also leaves data mode, so the two letters fed next start a command line
        // instead of a new probe.
        endCall();
        feed('A');
        feed('T');
        return;
    }
    flushProbe();
}

void FakeModem::feedText(char c)
{
    if (c == 26) {
        m_smsEntry = false;
        // Recorded before the answer is chosen, so refused and unanswered messages are listed too.
        m_submissions.append({m_smsNumber, m_smsText});
        // Answers are used in turn and the last one repeats: with two scripted, the third message
        // gets the second again.
        const Submit s = m_submitAnswers.isEmpty()
            ? Submit::accept()
            : m_submitAnswers.at(qMin(qsizetype(m_submitUsed), m_submitAnswers.size() - 1));
        ++m_submitUsed;
        switch (s.kind) {
        case Submit::Accept: {
            // Only accepted messages take a number; the report carries the same one, so the two
            // can be matched.
            const int mr = ++m_messageReference;
            writeOut("\r\n+CMGS: " + QByteArray::number(mr) + "\r\n\r\nOK\r\n");
            // A negative delay means no report; zero still goes through the queue and comes with
            // the next pump().
            if (s.reportAfterMs >= 0) {
                m_deferred.emplace_back(platform::clock().monotonicMs() + s.reportAfterMs,
                                        Reply::raw("\r\n+CDS: 6," + QByteArray::number(mr) + ",\"" + m_smsNumber
                                                   + "\",145,\"24/12/05,09:00:00+00\",\"24/12/05,09:00:01+00\",0\r\n"));
                if (!m_pumpTimer->isActive())
                    m_pumpTimer->start();
            }
            break;
        }
        case Submit::Error: writeOut("\r\nERROR\r\n"); break;
        case Submit::CmsError: writeOut("\r\n+CMS ERROR: " + QByteArray::number(s.code) + "\r\n"); break;
        case Submit::Silence: break;
        }
        return;
    }
    if (c == 27) {
        m_smsEntry = false;
        ++m_cancelled;
        writeOut("\r\nOK\r\n");
        return;
    }
    if (m_echo)
        writeOut(QByteArray(1, c));
    // A CR belongs to the text and brings a new prompt; only Ctrl-Z or ESC ends the entry.
    m_smsText += c;
    if (c == '\r')
        writeOut("\n> ");
}

// True means the command has been answered or its answer queued, and runCommand() must stop; false
// lets it go on as an ordinary command.
bool FakeModem::smsCommand(const QByteArray& line, const Reply& reply)
{
    const QByteArray up = line.toUpper();
    if (up.startsWith("AT+CMGF=")) {
        // The mode changes only when the script accepts the command: AT+CMGF=1 turns text mode on,
        // any other value turns it off.
        if (reply.kind == Reply::Ok)
            m_textMode = up.mid(8) == "1";
        return false;  // answered as scripted
    }
    if (!up.startsWith("AT+CMGS="))
        return false;
    if (reply.kind != Reply::Ok) {
        // A late refusal: meanwhile the modem is still busy with the command, and what comes
        // is taken in command mode.
        if (reply.delayMs > 0) {
            m_deferred.emplace_back(platform::clock().monotonicMs() + reply.delayMs, reply);
            if (!m_pumpTimer->isActive())
                m_pumpTimer->start();
        } else {
            answer(reply);
        }
        return true;
    }
    const QByteArray arg = line.mid(8);
    // Text mode takes a quoted address; PDU mode a length.
    const bool quoted = arg.size() >= 3 && arg.startsWith('"') && arg.endsWith('"') && arg.count('"') == 2;
    // In text mode "123" in quotes opens an entry for 123, while 23 without quotes, or a quoted
    // number with ,145 after it, gets the error.
    if (!m_textMode || !quoted) {
        writeOut("\r\n+CMS ERROR: " + QByteArray("304") + "\r\n");
        return true;
    }
    m_smsNumber = arg.mid(1, arg.size() - 2);
    m_smsText.clear();
    if (m_smsPromptDelayMs > 0) {
        // Until the prompt is due m_smsEntry stays false, so text sent too early is read as a
        // command line.
        m_deferred.emplace_back(platform::clock().monotonicMs() + m_smsPromptDelayMs, Reply::textEntry());
        if (!m_pumpTimer->isActive())
            m_pumpTimer->start();
        return true;
    }
    openTextEntry();
    return true;
}

void FakeModem::openTextEntry()
{
    // The entry opens even when the prompt is switched off.
    m_smsEntry = true;
    if (m_smsPrompt)
        writeOut("\r\n> ");
}

void FakeModem::flushProbe()
{
    const QByteArray bytes = m_probe;
    // The probe is ended before the bytes go out, because toFarEnd() can run the far end's code,
    // which may call back into this modem.
    m_probe.clear();
    m_probing = false;
    toFarEnd(bytes);
}

void FakeModem::toFarEnd(const QByteArray& bytes)
{
    if (m_pacingBaud <= 0) {
        // Without pacing the bytes are recorded and delivered at once; paced ones enter m_data
        // only when pump() finds them due.
        m_data += bytes;
        if (m_farEnd)
            m_farEnd->received(*this, bytes);
        return;
    }
    const double perByte = 10000.0 / m_pacingBaud;
    const double now = double(platform::clock().monotonicMs());
    for (const char c : bytes) {
        // Each byte follows the one before it, or starts from now after a pause. At 1000 baud a
        // byte takes 10 ms, so two sent at 500 are due at 510 and 520.
        m_lastDueToFar = qMax(now, m_lastDueToFar) + perByte;
        m_pacedToFar.emplace_back(m_lastDueToFar, c);
    }
    if (!m_pumpTimer->isActive())
        m_pumpTimer->start();
}

void FakeModem::runCommand(const QByteArray& line)
{
    if (line.startsWith('\x1b')) {
        // An ESC left over from a cancel spoils the line it starts.
        m_commands.append(line);
        m_deferred.clear();
        sendResult(Reply::error());
        return;
    }
    if (line.size() < 2 || upper(line[0]) != 'A' || upper(line[1]) != 'T')
        return;  // a modem ignores what is not a command
    m_commands.append(line);
    // The queue also holds late SMS prompts and delivery reports, so these are dropped as well.
    m_deferred.clear();  // a new command ends a dial still going on

    // Looked up once per command, since each look-up uses up a scripted reply.
    const Reply reply = replyFor(line);
    if (smsCommand(line, reply))
        return;
    // A dial string is recorded whatever the answer; the other settings only take effect when
    // the command is accepted.
    const Effects fx = scan(line.mid(2), reply.kind != Reply::Error);
    if (fx.dialled)
        m_dialled.append(fx.dial);
    if (fx.hangUp)
        endCall();
    // Unless the script refuses it, ATO is answered from the state of the call, at once and
    // without the scripted reply or its delay.
    if (fx.online) {
        if (m_inCall) {
            sendResult(Reply::connect());
            m_dataMode = true;
            m_lastDataMs = platform::clock().monotonicMs();
        } else {
            sendResult(Reply::noCarrier());
        }
        return;
    }
    if (reply.delayMs > 0) {
        // For a dial the call begins only when pump() hands this to answer(), so until then a new
        // command can still stop it.
        m_deferred.emplace_back(platform::clock().monotonicMs() + reply.delayMs, reply);
        if (!m_pumpTimer->isActive())
            m_pumpTimer->start();
        return;
    }
    answer(reply);
}

void FakeModem::answer(const Reply& reply)
{
    if (reply.kind == Reply::TextEntry) {
        openTextEntry();
        return;
    }
    sendResult(reply);
    // The result goes out before data mode starts and the far end is told last, so anything it
    // sends from connected() follows the CONNECT.
    if (reply.kind == Reply::Connect) {
        m_inCall = true;
        m_dataMode = true;
        m_lastDataMs = platform::clock().monotonicMs();
        if (m_farEnd)
            m_farEnd->connected(*this);
    }
}

// Walks the commands after AT, each a letter with an optional number. E0V1H turns echo off and
// word results on and asks for a hang-up. With apply false the line is read the same way, but only
// a dial string has an effect.
FakeModem::Effects FakeModem::scan(const QByteArray& body, bool apply)
{
    Effects fx;
    const qsizetype n = body.size();
    qsizetype i = 0;
    // No digits count as 0, so E means the same as E0.
    auto digits = [&] {
        int v = 0;
        while (i < n && isDigit(body[i]))
            v = v * 10 + (body[i++] - '0');
        return v;
    };
    auto reset = [&] {
        if (apply) {
            m_echo = true;
            m_verbose = true;
        }
    };
    while (i < n) {
        const char c = upper(body[i]);
        switch (c) {
        case 'D':
            // The rest of the line is the dial string, after an optional tone or pulse letter.
            fx.dial = body.mid(i + 1);
            if (!fx.dial.isEmpty() && (upper(fx.dial[0]) == 'T' || upper(fx.dial[0]) == 'P'))
                fx.dial = fx.dial.mid(1);
            fx.dialled = true;
            i = n;
            break;
        case '&': {
            const char f = i + 1 < n ? upper(body[i + 1]) : '\0';
            // This may step past the end when the sign is the last character; digits() and the
            // loop both check the bound.
            i += 2;
            digits();
            if (f == 'F')
                reset();
            break;
        }
        case '\\':
        case '%':
        case '#':
            i += 2;
            digits();
            break;
        case '+':
            // An extended command runs to the next semicolon, so E0 in +CMGF=1;E0 is still carried
            // out.
            while (i < n && body[i] != ';')
                ++i;
            ++i;
            break;
        case 'S':
            ++i;
            digits();
            // Register values are read past and not kept, for S7=45 as for S7?.
            if (i < n && body[i] == '=') {
                ++i;
                digits();
            } else if (i < n && body[i] == '?') {
                ++i;
            }
            break;
        case 'E':
            ++i;
            // digits() runs even when the setting is not applied, as the index has to move past
            // the number.
            if (const bool on = digits() != 0; apply)
                m_echo = on;
            break;
        case 'V':
            ++i;
            if (const bool on = digits() != 0; apply)
                m_verbose = on;
            break;
        case 'Z':
            ++i;
            digits();
            reset();
            break;
        case 'H':
            ++i;
            digits();
            fx.hangUp = apply;
            break;
        case 'O':
            ++i;
            digits();
            fx.online = apply;
            break;
        default:
            ++i;
            digits();
            break;
        }
    }
    return fx;
}

FakeModem::Reply FakeModem::replyFor(const QByteArray& line)
{
    const QByteArray up = line.toUpper();
    for (qsizetype r = m_rules.size() - 1; r >= 0; --r) {
        Rule& rule = m_rules[r];
        const bool match = rule.pattern.endsWith('*') ? up.startsWith(rule.pattern.chopped(1)) : up == rule.pattern;
        if (!match)
            continue;
        // Replies are taken in turn and the last repeats: with two of them, uses 0, 1 and 2 give
        // the first, the second and the second.
        const Reply reply = rule.replies.at(qMin(qsizetype(rule.used), rule.replies.size() - 1));
        ++rule.used;
        return reply;
    }
    return Reply::ok();
}

void FakeModem::sendResult(const Reply& r)
{
    QByteArray word;
    int code = 0;
    switch (r.kind) {
    case Reply::Silence:
    case Reply::TextEntry: return;
    case Reply::Text: writeOut(r.text); return;
    case Reply::Ok:
        word = "OK";
        code = 0;
        break;
    case Reply::Error:
        word = "ERROR";
        code = 4;
        break;
    case Reply::Busy:
        word = "BUSY";
        code = 7;
        break;
    case Reply::NoCarrier:
        word = "NO CARRIER";
        code = 3;
        break;
    case Reply::NoDialtone:
        word = "NO DIALTONE";
        code = 6;
        break;
    case Reply::Connect: {
        // A negative speed stands for the modem's own; zero gives a bare CONNECT.
        const int baud = r.baud < 0 ? m_connectBaud : r.baud;
        word = "CONNECT";
        code = 1;
        if (baud > 0) {
            word += ' ' + QByteArray::number(baud);
            // In number form 2400 answers 10, and a speed not listed here answers 1 like a bare
            // CONNECT.
            code = baud == 1200 ? 5 : baud == 2400 ? 10 : baud == 9600 ? 13 : 1;
        }
        break;
    }
    }
    // scan() has run by now, so an accepted ATV0 is itself answered with a number.
    writeOut(m_verbose ? "\r\n" + word + "\r\n" : QByteArray::number(code) + '\r');
}

void FakeModem::endCall()
{
    // Held and still paced bytes are lost with the line, and this is done even when there is no
    // call.
    m_probe.clear();
    m_probing = false;
    m_pacedToFar.clear();
    if (!m_inCall)
        return;
    // The flags fall before the far end hears of it, so a farEndHangUp() called from hungUp()
    // finds no call and returns; each call is counted once.
    m_inCall = false;
    m_dataMode = false;
    ++m_hangUps;
    if (m_farEnd)
        m_farEnd->hungUp(*this);
}

void FakeModem::sendToPort(const QByteArray& bytes) { writeOut(bytes); }

void FakeModem::farEndHangUp()
{
    if (!m_inCall)
        return;
    // Data mode is over before NO CARRIER is sent, and the far end gets hungUp() for its own
    // hang-up too.
    endCall();
    sendResult(Reply::noCarrier());
}

void FakeModem::writeOut(const QByteArray& bytes)
{
    if (m_pacingBaud <= 0) {
        m_pending += bytes;
        flushPending();
        return;
    }
    const double perByte = 10000.0 / m_pacingBaud;  // ms for start bit, 8 bits, stop bit
    const double now = double(platform::clock().monotonicMs());
    for (const char c : bytes) {
        // This direction has a due time of its own, so traffic one way does not slow the other.
        m_lastDue = qMax(now, m_lastDue) + perByte;
        m_paced.emplace_back(m_lastDue, c);
    }
    if (!m_pumpTimer->isActive())
        m_pumpTimer->start();
}

void FakeModem::pump()
{
    const double now = double(platform::clock().monotonicMs());
    while (!m_paced.empty() && m_paced.front().first <= now) {
        m_pending += m_paced.front().second;
        m_paced.pop_front();
    }
    flushPending();
    // Due bytes are gathered first and handed over in one call, since received() may end the call
    // and so clear the queue being read.
    QByteArray toFar;
    while (!m_pacedToFar.empty() && m_pacedToFar.front().first <= now) {
        toFar += m_pacedToFar.front().second;
        m_pacedToFar.pop_front();
    }
    if (!toFar.isEmpty()) {
        m_data += toFar;
        if (m_farEnd)
            m_farEnd->received(*this, toFar);
    }
    // Only the front is looked at: a reply waits behind those queued before it, even if its own
    // time has come.
    while (!m_deferred.empty() && m_deferred.front().first <= qint64(now)) {
        const Reply r = m_deferred.front().second;
        m_deferred.pop_front();
        answer(r);
    }
    if (m_paced.empty() && m_pacedToFar.empty() && m_deferred.empty())
        m_pumpTimer->stop();
}

// Reads the master directly until total bytes have arrived, without the event loop. The limit of a
// second is real time, because the platform clock may be a test's and stand still.
void FakeModem::settleFromPort(qint64 total)
{
    QElapsedTimer real;
    real.start();
    while (m_fromPort < total && m_master >= 0 && real.elapsed() < 1000) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0)
            onReadable();
    }
}

int FakeModem::slaveWaiting() const
{
    int n = 0;
    // -1 means the count is unknown, and flushPending() then does not wait.
    if (m_slaveKeep < 0 || ::ioctl(m_slaveKeep, FIONREAD, &n) != 0)
        return -1;
    return n;
}

void FakeModem::flushPending()
{
    while (!m_pending.isEmpty() && m_master >= 0) {
        const int before = slaveWaiting();
        const ssize_t n = ::write(m_master, m_pending.constData(), size_t(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
            // Return only once the port can read what was written (the line discipline's buffer
            // holds 4096 bytes; what does not fit waits in the pty), or once a reader on another
            // thread or process is taking the bytes (fewer wait than seen before): it reads the
            // rest as it comes, and the count would not reach the target before the time ran out.
            if (before >= 0) {
                // With 10 bytes waiting and 20 written the target is 30. A count going 10, 18, 30
                // ends there; 10, 18, 12 ends at the drop, as a reader has begun.
                const int target = qMin(before + int(n), 4095);
                QElapsedTimer real;
                real.start();
                for (int seen = before;;) {
                    const int waiting = slaveWaiting();
                    if (waiting < 0 || waiting >= target || waiting < seen || real.elapsed() >= 200)
                        break;
                    seen = waiting;
                    std::this_thread::yield();
                }
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // The rest stays in m_pending in order, and the notifier calls this method again once
            // the pty has room.
            m_writeNotifier->setEnabled(true);
            return;
        }
        m_pending.clear();  // the pty is gone
    }
    m_writeNotifier->setEnabled(false);
}

int FakeModemPort::CommWrite(const QByteArray& data)
{
    const int n = m_real.CommWrite(data);
    if (n > 0) {
        // Only bytes the real port accepted are added, as waiting for the others would use up the
        // whole time limit.
        m_written += n;
        // The modem handles the bytes in here, so an undelayed, unpaced answer is normally ready
        // to read when CommWrite() returns.
        m_modem.settleFromPort(m_written);
    }
    return n;
}

}  // namespace twtest
