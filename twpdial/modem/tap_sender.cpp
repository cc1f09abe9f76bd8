/*
 * Sends pages over a dial-up modem by driving one carrier connection through the steps that
 * DeliveryRun is given as a protocol object. TapSender::run goes through SendTAP, which builds a
 * TapProtocol and starts the run on it. The dialogue belongs to the one ModemConnection held here,
 * so log-on, block sending and sign-off all speak over the same line and must follow a successful
 * connect. Each exchange sets its reply triggers first and then reads the wait result as the
 * position of the trigger that matched, so the order of those calls carries meaning.
 */
#include "twpdial/modem/tap_sender.h"

#include "common/modem_dialogue.h"
#include "twpdial/modem/tap_blocks.h"

namespace twpdial {

namespace {

void log(const QString& line) { ModemConnection::logDetail(line); }

// The length comes from the list and not from a terminator, so control characters of any value go
// into the trigger or command as they are.
QByteArray bytes(std::initializer_list<char> chars) { return QByteArray(chars.begin(), qsizetype(chars.size())); }

}  // namespace

// m_modem is built from m_queue, so the queue has to stay declared before it in the class. Calling
// the virtual procedureName() this early works because it resolves to this class's own override,
// which returns a literal and reads no member.
TapProtocol::TapProtocol(const CarrierRow& carrier, PassContext& pass)
    : m_carrier(carrier), m_pass(pass), m_queue(pass, procedureName()), m_modem(pass, m_queue),
      m_initString(carrier.tw_init_string)
{
}

QString TapProtocol::transparency(const QString& text) const { return tap::escape_controls(text); }

// SUB (0x1A) is TAP's mark that the following character stands for a control character. A packet
// cut between the two would leave a lone mark in one half and a wrong plain character in the
// other.
bool TapProtocol::keepsWithNext(QChar c) const { return c == QChar(u'\x1a'); }

QString TapProtocol::packetProblem(const QString& pagerId, const QString& packet) const
{
    // The id is judged first because the block size is computed from it, and the size must be at
    // least 1 before the text is split by it.
    const QString idProblem = tap::pager_id(pagerId).problem();
    if (!idProblem.isEmpty())
        return idProblem;
    const int size = tap::block_size(pagerId);
    if (size < 1)
        return QStringLiteral("The pager id is too long for a TAP block");
    const qsizetype blocks = tap::split_blocks(packet, size).size();
    if (blocks > tap::kMaxBlocks)
        return QStringLiteral("The message needs ") + QString::number(blocks) + QStringLiteral(" blocks, more than ")
            + QString::number(tap::kMaxBlocks) + QStringLiteral(" in one transaction");
    return {};
}

DeliveryProtocol::Connect TapProtocol::connect()
{
    // An unavailable port is kept apart from a failed call, so the caller can tell the two cases
    // from each other.
    switch (m_modem.connectCarrier(m_carrier, m_initString)) {
    case ModemConnection::Result::PortUnavailable: return Connect::PortUnavailable;
    case ModemConnection::Result::Failed: return Connect::Failed;
    case ModemConnection::Result::Connected: break;
    }
    // A refused log-on is reported just like a failed call, although the modem line is already up
    // at this point; the hang-up is left to disconnect().
    return logOn() ? Connect::Connected : Connect::Failed;
}

WireId TapProtocol::logOnPassword(const CarrierRow& carrier)
{
    // With any tw_auth_type other than 1 a stored password is ignored and an empty one is encoded.
    // Both carrierProblem() and logOn() ask here, so the check before the call and the log-on
    // itself cannot disagree.
    return WireId::encodeSecret(QStringLiteral("password"),
                                carrier.tw_auth_type == 1 ? carrier.tw_auth_pass : QString(),
                                QStringLiteral("a TAP log-on"));
}

bool TapProtocol::logOn()
{
    common::ModemDialogue& d = m_modem.dialogue();
    log(QStringLiteral("Waiting for protocol initialization"));
    d.ClearWaitTriggers();
    d.SetWaitTrigger("ID=", common::ModemDialogue::AnswerEnd::Trigger);
    bool asked = false;
    // The waits grow from 1 to 5 seconds, 15 in all. The first one only listens; each later one is
    // preceded by a CR to prompt the carrier again, so at most four are sent.
    for (int seconds = 1; seconds <= 5 && !asked; ++seconds) {
        if (seconds > 1)
            d.SendToModem(QByteArray(1, tap::CR), true);
        asked = d.WaitForData(seconds, true, false) > 0;
    }
    if (!asked)
        return false;
    log(QStringLiteral("TAP protocol detected"));

    const WireId wirePassword = logOnPassword(m_carrier);
    // The dispatcher calls no carrier whose password the log-on cannot carry (carrierProblem);
    // should one get here, it is never sent altered: the log-on fails as a refused one does.
    if (!wirePassword.ok()) {
        log(wirePassword.problem());
        return false;
    }
    const QByteArray& password = wirePassword.bytes();
    const QByteArray logon = QByteArray(1, tap::ESC) + "PG1" + password + tap::CR;
    // The password never reaches the log's byte trace.
    const QByteArray traced = QByteArray(1, tap::ESC) + "PG1" + (password.isEmpty() ? QByteArray() : QByteArray("****"))
        + tap::CR;
    // Up to three log-ons are sent, and only an ACK followed by the go-ahead ends the loop with
    // success.
    for (int tries = 0; tries < 3; ++tries) {
        d.SendToModem(logon, true, traced);
        d.ClearWaitTriggers();
        d.SetWaitTrigger(bytes({tap::ACK}));
        d.SetWaitTrigger(bytes({tap::NAK}));
        d.SetWaitTrigger(bytes({tap::EOT}));
        // Result 1 is the first trigger set, the ACK. A NAK, an EOT or silence all lead to the
        // next try.
        if (d.WaitForData(10, false, false) != 1)
            continue;
        d.ClearWaitTriggers();
        d.SetWaitTrigger(bytes({tap::ESC, '[', 'p'}));
        // An ACK alone is not enough: without the go-ahead within 5 seconds the whole log-on is
        // sent again.
        if (d.WaitForData(5, true, false) == 0)
            continue;
        log(QStringLiteral("Automatic TAP mode accepted"));
        return true;
    }
    return false;
}

DeliveryProtocol::Packet TapProtocol::deliverPacket(const QString& pagerId, const QString& text, UnitGate& gate)
{
    common::ModemDialogue& d = m_modem.dialogue();
    // Checked with the packet (packetProblem): an ID the block cannot carry never gets here.
    const WireId id = tap::pager_id(pagerId);
    if (!id.ok())
        return Packet::Rejected;
    const QStringList blocks = tap::split_blocks(text, tap::block_size(pagerId));
    const qsizetype count = blocks.size();
    if (count > 1)
        log(QStringLiteral("Message broken into ") + QString::number(count) + QStringLiteral(" blocks"));
    else
        log(QStringLiteral("Message contained in single block"));

    const long attempts = m_pass.limits.block_attempts;
    // index is the next block the carrier has not yet acknowledged, and tries counts the NAKs for
    // that block alone.
    qsizetype index = 0;
    long tries = 0;
    while (index < count && tries < attempts) {
        // The gate is asked before every sending, repeats included, so the run can be stopped or
        // the line restored between two blocks.
        switch (gate.beforeUnit()) {
        case UnitGate::Go::Abandon: return Packet::Abandoned;
        case UnitGate::Go::Lost: return Packet::Lost;
        case UnitGate::Go::Reconnected:
            // A new log-on starts a new transaction, which must begin with the pager id.
            index = 0;
            tries = 0;
            break;
        case UnitGate::Go::Send: break;
        }
        if (count > 1)
            log(QStringLiteral("Working on block ") + QString::number(index + 1) + QStringLiteral(" of ")
                + QString::number(count));
        // The first and last flags come from the position. A single block is both at once; in a
        // message of three, block 1 is only first and block 3 only last.
        const QByteArray block = tap::build_block(id, blocks.at(index), index == 0, index == count - 1);
        log(QStringLiteral("Sending block"));
        d.SendToModem(block, true);
        d.ClearWaitTriggers();
        d.SetWaitTrigger(bytes({tap::ACK, tap::CR}));
        d.SetWaitTrigger(bytes({tap::RS, tap::CR}));
        d.SetWaitTrigger(bytes({tap::NAK, tap::CR}));
        d.SetWaitTrigger(bytes({tap::ESC, tap::EOT, tap::CR}));
        // The cases follow the order of the four triggers above; reordering those calls would
        // turn, say, a refusal into a success.
        switch (d.WaitForData(20, true, false)) {
        case 1:
            log(QStringLiteral("Block sent successfully"));
            ++index;
            tries = 0;
            break;
        case 2:
            log(QStringLiteral("Bad ID/PIN, or bad message content: Permanent failure"));
            log(QStringLiteral("The recipient's ID/PIN number was rejected, or the message is too long"));
            return Packet::Rejected;
        case 3:
            log(QStringLiteral("Checksum error. Retrying block"));
            // index stays put, so the next round builds and sends the same block again.
            ++tries;
            break;
        case 4: log(QStringLiteral("Disconnect requested by carrier. Disconnecting")); return Packet::CarrierEnded;
        default: log(QStringLiteral("No response from carrier. Disconnecting")); return Packet::NoResponse;
        }
    }
    // The loop ends here either with all blocks acknowledged or with the tries for one block used
    // up. With block_attempts at 3, two NAKs and an ACK move on to the next block with tries back
    // at 0, while three NAKs in a row give up.
    return index >= count ? Packet::Delivered : Packet::GaveUp;
}

void TapProtocol::signOff() { m_modem.dialogue().SendToModem(bytes({tap::EOT, tap::CR}), true); }

void TapProtocol::disconnect() { m_modem.hangUp(true); }

QString TapSender::carrierProblem(const CarrierRow& carrier, const PassContext&) const
{
    // The password is looked at only when the dialling data has no problem, so the first reason
    // found is the one reported.
    const QString problem = ModemConnection::dialledCarrierProblem(carrier);
    return problem.isEmpty() ? TapProtocol::logOnPassword(carrier).problem() : problem;
}

void TapSender::run(const CarrierRow& carrier, PassContext& pass) { twpdial::frmRHSched::SendTAP(carrier, pass); }

}  // namespace twpdial

namespace twpdial::frmRHSched {

void SendTAP(const twpdial::CarrierRow& carrier, twpdial::PassContext& pass)
{
    // The protocol keeps references to carrier and pass, and the run works on the protocol, so it
    // must live until run() returns.
    twpdial::TapProtocol protocol(carrier, pass);
    twpdial::DeliveryRun(protocol, carrier, pass).run();
}

}  // namespace twpdial::frmRHSched
