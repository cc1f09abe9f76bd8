#pragma once
// The touch-tone sender: each due message of the carrier is one modem call that dials the
// recipient's number, the carrier's wait string (tw_dial_type after "tone-") and the message's
// digits, "#" and "*" as touch tones in one dial command ending with ";", so the modem answers
// "OK" once it has dialled everything; that "OK" counts as delivery. No template, no packets, no
// connection across messages, no message limit and no sign-off.
//
// A port that will not open leaves its message untouched; once that has happened connect_attempts
// times in a run, the run ends with the carrier failure step instead of trying the same message
// again at once.
#include "twpdial/engine/delivery_queue.h"
#include "twpdial/engine/sender.h"

#include <QString>
#include <optional>

namespace twpdial {

// The tone text: the digits, "#" and "*" of the message (after the sender's name unless the
// recipient drops it), "999" when they are fewer than 40 percent of its characters, cut to the
// recipient's maximum. None for an empty text.
std::optional<QString> tone_text(const QString& sender, const QString& message, bool removeFrom, qint64 maximum);

// The dial modifiers of tw_dial_type: what follows its first five characters ("tone-").
QString tone_wait_string(const QString& dialType);

// "ATDT" + prefix + number + wait string + tone text + ";" and CR.
QString tone_command(const QString& prefix, const QString& number, const QString& wait, const QString& tones);

class ToneSender final : public Sender {
public:
    QString carrierProblem(const CarrierRow& carrier, const PassContext& pass) const override;
    void run(const CarrierRow& carrier, PassContext& pass) override;
};

}  // namespace twpdial

namespace twpdial::frmRHSched {

// One touch-tone run for the carrier: one call per due message.
void SendTone(const twpdial::CarrierRow& carrier, twpdial::PassContext& pass);

}  // namespace twpdial::frmRHSched
