/*
 * Derives a new carrier record from an older one, using only its arguments. The dial type steers
 * the result: it decides the authentication type that goes with a password and whether the old
 * relay option is taken over.
 */
#include "twp/upgrade/carrier_conversion.h"

namespace upgrade {

ConvertedCarrier convert_carrier(const OldCarrier& old, bool oldRelayMail, const QString& oldRelayServer)
{
    ConvertedCarrier c;
    const bool nullType = !old.dialType.isValid() || old.dialType.isNull();
    const QString type = nullType ? QString() : old.dialType.toString();
    c.dialType = old.dialType;
    // Every "wct" variant becomes "wct-0". A Null type reads as empty text here and so stays Null.
    if (type.left(3) == QLatin1String("wct"))
        c.dialType = QStringLiteral("wct-0");
    const QString code = nullType ? QString() : c.dialType.toString().left(3);

    const QString password = (!old.password.isValid() || old.password.isNull()) ? QString() : old.password.toString();
    if (!password.isEmpty()) {
        // Only the first bar splits: "bob|a|b" gives the user "bob" and the password "a|b".
        const qsizetype bar = password.indexOf(QLatin1Char('|'));
        if (bar < 0) {
            c.authPass = password;
        } else {
            c.authUser = password.left(bar);
            c.authPass = password.mid(bar + 1);
        }
        // The first three characters decide here, so "eml-1" gets type 1 although the relay below
        // needs exactly "eml". Other codes keep 0.
        if (code == QLatin1String("eml") || code == QLatin1String("snp") || code == QLatin1String("tap")
            || code == QLatin1String("ucp"))
            c.authType = 1;
        else if (code == QLatin1String("wct"))
            c.authType = 11;
    }

    c.modemSettings = old.modemSettings;
    if (!nullType && type == QLatin1String("eml")) {
        c.relayMail = oldRelayMail;
        c.relayServer = oldRelayServer;
        c.modemSettings = QStringLiteral("25");
    }
    return c;
}

}  // namespace upgrade
