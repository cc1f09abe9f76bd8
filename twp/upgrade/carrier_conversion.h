#pragma once
// How one carrier of the older layout becomes a carrier of layout 500: the dial type, the
// credentials split out of the one password field, and the mail relay that used to be a global
// option and is now a carrier's own.
#include <QString>
#include <QVariant>

namespace upgrade {

struct OldCarrier {
    QVariant dialType;  // text or Null
    QVariant password;  // "user|password", a password alone, empty or Null
    QVariant modemSettings;  // kept unless the carrier sends mail directly
};

struct ConvertedCarrier {
    QVariant dialType;
    int authType = 0;  // 0 none, 1 standard, 11 the WCTP form's own
    QString authUser;
    QString authPass;
    bool relayMail = false;
    QString relayServer;
    QVariant modemSettings;
};

// oldRelayMail and oldRelayServer are the older global relay option, given to plain mail
// carriers (the dial type exactly "eml") only; they send on port 25. Comparisons are exact.
ConvertedCarrier convert_carrier(const OldCarrier& old, bool oldRelayMail, const QString& oldRelayServer);

}  // namespace upgrade
