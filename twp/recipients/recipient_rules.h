#pragma once
// The rules of the recipient editor's boxes, run on text as the boxes hold it, and the checks of
// the names that a save makes.
#include "twp/recipients/recipient_record.h"

#include <QString>
#include <optional>
#include <vector>

namespace recipients {

constexpr int kNameWidth = 40;  // full name, short name, address as the editor keeps them
constexpr int kCommentWidth = 80;
constexpr int kIdColumnWidth = 80;

// Cut to n characters, then the blanks at both ends removed: a text that starts with blanks loses
// characters at its end even where it would fit without them.
QString textRule(const QString& text, int n);

enum class NumberKind { MaxChars, Priority };
struct NumberRange {
    double lower, upper;
    QString caption;
};
const NumberRange& rangeOf(NumberKind kind);

// The number at the start of the text ("." as decimal point whatever the region), clamped: a
// reading below the range gives the lower bound's text, above it the upper's; a reading within
// leaves the text exactly as typed.
QString numberRule(const QString& text, NumberKind kind);
// The whole number the text stores as (a fraction to the nearest, a half to even); nullopt when
// the reading lies outside the range.
std::optional<int> storedNumber(const QString& text, NumberKind kind);

// The short name a full name gives when the short name is empty.
QString shortNameFrom(const QString& fullName);

// A name as a save takes it: each double quote and apostrophe before the first character outside
// the allowed set becomes a backquote (the box shows the change); ok is false at such a character.
struct NameScan {
    QString text;
    bool ok = true;
};
// Short names: ASCII codes 44 to 63, 65 to 90 and 95 to 122. A new one may not hold "/" either,
// since short names become template file names.
NameScan scanShortName(const QString& text, bool newName);
// Full names: codes 32 to 126 except "(" and ")".
NameScan scanFullName(const QString& text);

// The pages a change of an option box is copied to, in page order (the changed page among them
// where it is a target). Extract Subject is copied nowhere; TONE's Strip sender's name box gives
// its value to the six others but takes none.
std::vector<Protocol> mirrorTargets(Option o);

}  // namespace recipients
