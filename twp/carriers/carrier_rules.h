#pragma once
// The rules that keep the carrier editor's boxes within what the row can hold. They run on text,
// as the boxes hold it, and correct silently.
#include <QString>
#include <optional>

namespace carriers {

// Column widths a text is cut to.
constexpr int kNameWidth = 40;
constexpr int kTextWidth = 80;
constexpr int kWaitStringWidth = 35;
constexpr int kModemSettingsWidth = 15;

// Trimmed, then cut to n characters: a cut text may end in a blank.
QString cutRule(const QString& text, int n);

// The whole text, trimmed, as one number in the user's regional format; nullopt when it is no
// finite number.
std::optional<double> wholeTextReading(const QString& text);
// The number at the start of the text (sign, digits, "." and fraction, exponent; blanks, tabs and
// line feeds inside it skipped); 0 when the text does not start with one.
double leadingNumberReading(const QString& text);

enum class Reading { WholeText, LeadingNumber };
enum class RangeKind { Priority, MaxChars, MsgLimit, Baud, Port };

struct Range {
    Reading reading;
    double lower, upper;
    QString caption;  // the field's caption, for messages
};
const Range& rangeOf(RangeKind kind);

// The range rule: the trimmed text, or a bound's text when its reading lies outside. A text that
// the whole-text reading cannot read is left trimmed (the save refuses it).
QString rangeRule(const QString& text, RangeKind kind);

// The whole number a box in range is stored as: a fraction rounds to the nearest, a half to even.
// nullopt when the text does not read as a number within the range.
std::optional<int> storedNumber(const QString& text, RangeKind kind);

// The SMTP Username and Password rule: a non-empty box turns the Auth Type "None" into
// "Standard"; any other choice stays.
QString smtpAuthAfterCredentials(const QString& authType, const QString& boxText);

// Characters of a carrier name as the editor stores it: digits, ASCII letters, ".", "-", "_".
bool isValidCarrierName(const QString& name);
// The same rule as the editor tells it before a name is refused.
inline const QString kCarrierNameCharacters = QStringLiteral(
    "Letters A-Z, digits 0-9, \".\", \"-\" and \"_\" (no spaces)");

}  // namespace carriers
