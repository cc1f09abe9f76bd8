#pragma once
// One recipient as the table tw_recipients holds it, and what the editor's page of one protocol
// shows of it. Every page shows the same names, address, carrier, type, comments and numbers; the
// pages differ in the box that gives the address and in which option flags they let the user set
// (the others are fixed by the protocol).
#include "twp/carriers/carrier_record.h"

#include <QString>
#include <optional>

namespace recipients {

using carriers::Protocol;
using carriers::kProtocolCount;
using carriers::kAdvancedOffset;

// The option boxes of the Advanced pages.
enum class Option { Alpha, StripNonPrint, StripSender, SendSubject };
constexpr int kOptionCount = 4;

bool hasOption(Protocol p, Option o);
// The value a page without the box stores.
bool fixedOption(Protocol p, Option o);
// A new recipient's box on that page.
bool defaultOption(Protocol p, Option o);
// The role of the box's name ("Alpha", "StripNonPrint", ...) and its caption.
QString optionRole(Option o);
QString optionCaption(Option o);

// The address box: its role in the control name ("Phone", "Email", "Id"), its caption, and the
// message when a normal recipient is stored without one.
QString addressRole(Protocol p);
QString addressCaption(Protocol p);
QString missingAddressText(Protocol p);

// A new recipient's Max Chars on that page.
QString defaultMaxChars(Protocol p);

// What the editor shows of one recipient (the same on every page).
struct RecipientValues {
    QString fullName, shortName, id, carrier;
    bool adHoc = false;
    QString comment1, comment2;
    QString maxChars, priority = QStringLiteral("100");
    bool options[kOptionCount] = {};

    bool option(Option o) const { return options[int(o)]; }
    void setOption(Option o, bool on) { options[int(o)] = on; }
};

// The fifteen columns.
struct RecipientRow {
    QString tw_name, tw_full_name, tw_id, tw_carrier;
    int tw_maxchars = 0;
    bool tw_alpha = false, tw_on_call = false, tw_ad_hoc = false, tw_drop_control = false, tw_group = false,
         tw_SendSubject = false;
    QString tw_extra1, tw_extra2;
    bool tw_remove_from = false;
    int tw_priority = 0;

    bool operator==(const RecipientRow&) const = default;
};

// The row the page's Apply stores. The numbers must have passed the save's checks.
RecipientRow encode(Protocol p, const RecipientValues& v);
// A stored row as the editor shows it.
RecipientValues decode(const RecipientRow& row);

}  // namespace recipients
