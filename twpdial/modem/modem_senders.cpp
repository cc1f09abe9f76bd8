/*
 * Hands the dispatcher's registry pointers to function-local static senders, which therefore stay
 * valid until the program ends.
 */
#include "twpdial/modem/modem_senders.h"

#include "twpdial/engine/dispatcher.h"
#include "twpdial/modem/tap_sender.h"
#include "twpdial/modem/tone_sender.h"

namespace twpdial {

void register_modem_senders()
{
    static TapSender tap;
    static ToneSender tone;
    senders().add(QStringLiteral("tap"), &tap);
    senders().add(QStringLiteral("ton"), &tone);
}

}  // namespace twpdial
