#pragma once
// The directory copied into the gateway's database relayhub.mdb: carriers, then recipients, then
// groups with their members and on-call windows, each written with the columns of the gateway's
// layout version (400 to 599, 600, 650, 700 and 701; the versions between have no layout and are
// refused). The whole run is one transaction on the gateway's file: an error leaves it as it was.
// Only a SQLite relayhub.mdb is written; a Jet one is refused, nothing written.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform::db {
class Database;
}

namespace exchange {

struct GatewayExportChoice {
    bool carriers = true;
    bool recipients = true;
    bool groups = true;
    bool overwrite = true;
};

struct GatewayExportOutcome {
    QString title;
    QString message;
    bool written = false;
    int carriers = 0, recipients = 0, groups = 0, members = 0;
};

// The run, with the choice asked as it goes: the kinds when each one's turn comes, overwrite at
// every row. The window's choices stay open to the user while the run lets events run, and what
// is changed meanwhile counts from then on.
GatewayExportOutcome export_gateway_asking(platform::db::Database& global, const QString& folder,
                                           const std::function<GatewayExportChoice()>& choice_now);

// The columns a version writes: of carriers, and of users; empty for a version without a layout.
QStringList gateway_carrier_columns(int version);
QStringList gateway_user_columns(int version);

// The joined credentials of the gateway layouts below 600: "user|password", or the one that is set.
QString joined_credentials(const QString& user, const QString& password);

}  // namespace exchange
