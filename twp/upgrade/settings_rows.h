#pragma once
// The settings rows a layout-302 database gets when it becomes layout 500: its one row of option
// columns and the older registry options become (category, name, value) rows, in a fixed order.
#include "twp/upgrade/older_options.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace upgrade {

// The old row's columns the rows are made from (Null where the row holds Null).
struct OldSettings {
    QVariant purgeAfter, retries, retryInterval, dialPrefix, port, archiveLogs, logLength;
    QVariant adminPassword, superPassword, userPassword, extra1Label, extra2Label;
    QVariant domain;
};

struct SettingsRow {
    QString category;
    QString name;
    QVariant value;  // a text, or Null
};

// Every value is a text: flags "-1"/"0", numbers in plain digits (an old number column holding
// Null gives the empty text), copied columns as their text (Null stays Null). The old access
// passwords are stored as salted hashes, never in their older reversible form.
std::vector<SettingsRow> layout500_settings_rows(const OldSettings& old, const OlderOptions& options,
                                                 bool modemDebugMarker);

// The mail address made of the sender and the old mail domain.
QString sender_email(const QString& sender, const QString& domain);

}  // namespace upgrade
