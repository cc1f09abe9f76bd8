#pragma once
// The gateway's directory taken over: its carriers, its recipients (not the multi-page or
// e-mail-only ones) and its groups with their members and on-call windows, kept or overwritten by
// name. The gateway database relayhub.mdb (layout version 400 or later) is read through a private
// copy; everything is written in one transaction with bound values, so an error leaves the
// directory as it was.
#include <QString>

namespace platform::db {
class Database;
struct JetTools;
}

namespace exchange {

struct GatewayImportChoice {
    bool carriers = true;
    bool recipients = true;
    bool groups = true;
    bool overwrite = true;
};

struct GatewayImportOutcome {
    QString title;
    QString message;
    bool closeWindow = false;  // the run ended as it should (also when refused): the window closes
    bool changed = false;
    int carriersImported = 0, carriersSkipped = 0, recipientsImported = 0, recipientsSkipped = 0;
    int groupsImported = 0, groupsSkipped = 0, membersImported = 0;
};

GatewayImportOutcome import_gateway(platform::db::Database& global, const QString& folder,
                                    const GatewayImportChoice& choice, const platform::db::JetTools& tools);

// The gateway's database folder as its registry value DB_Dir names it, else the program folder.
QString gateway_default_folder();

// The user name and password of a gateway carrier below layout 600, split at the first bar.
struct Credentials {
    QString user;
    QString password;
};
Credentials split_gateway_password(const QString& stored);

}  // namespace exchange
