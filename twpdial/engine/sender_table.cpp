/*
 * Finds the sender object for a protocol code. The senders are built at the first lookup and
 * shared by later ones, so whatever a sender keeps in its fields lasts from one run to the next.
 */
#include "twpdial/engine/sender_table.h"

#include "twpdial/fax/fax_modem_sender.h"
#include "twpdial/fax/fax_service_sender.h"
#include "twpdial/modem/gsm_sender.h"
#include "twpdial/modem/tap_sender.h"
#include "twpdial/modem/tone_sender.h"
#include "twpdial/modem/ucp_sender.h"
#include "twpdial/net/smtp_sender.h"
#include "twpdial/net/snpp_sender.h"
#include "twpdial/net/wctp_sender.h"

#include <array>
#include <utility>

namespace twpdial {

Sender* registered_sender(const QString& code)
{
    static TapSender tap;
    static ToneSender tone;
    static GsmSender gsm;
    static UcpSender ucp;
    static SmtpSender smtp;
    static FaxModemSender fax;
    static FaxServiceSender fxs;
    static SnppSender snpp;
    static WctpSender wctp;
    // The size is written out, so a new entry needs it raised as well as a static object above.
    static const std::array<std::pair<const char*, Sender*>, 9> table{{
        {"tap", &tap},
        {"ton", &tone},
        {"gsm", &gsm},
        {"ucp", &ucp},
        {"eml", &smtp},
        {"fax", &fax},
        {"fxs", &fxs},
        {"snp", &snpp},
        {"wct", &wctp},
    }};
    for (const auto& [name, sender] : table)
        if (code == QLatin1String(name))
            return sender;
    return nullptr;
}

}  // namespace twpdial
