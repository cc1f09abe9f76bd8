#pragma once
// What the information and filter window reads: one entry's names and comments, a group's
// members, and the recipients and groups whose fields hold the typed parts.
#include "twp/core/recipient_list.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace platform::db {
class Database;
}

namespace recipients {

struct FilterTexts {
    QString fullName, shortName, extra1, extra2;
};

// Every recipient and group whose fields hold each filled text (trimmed) somewhere, letter case
// ignored. The texts match as typed: "*", "?", "#", "[", "%" and "_" mean only themselves.
std::vector<core::RecipientListItem> filterRecipients(platform::db::Database& db, const FilterTexts& texts,
                                                      bool groupLabelAfter);

struct InfoRow {
    QString fullName, extra1, extra2;
};
// The entry of that short name; nullopt when it was deleted since the lists were filled.
std::optional<InfoRow> readInfo(platform::db::Database& db, const QString& shortName);

// The full names of a group's members, in the order of their membership rows; members no
// longer in the directory are left out, a member group is listed by its own name.
QStringList groupMembers(platform::db::Database& db, const QString& group);

}  // namespace recipients
