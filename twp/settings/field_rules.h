#pragma once
// The rules the settings windows hold their text boxes to: when a box loses the focus, and again
// when Apply takes its text (so a box that still has the focus when Enter presses Apply obeys them
// too). A rule cuts a text to a length, or replaces a value outside its limits by the limit.
//
// Limits compare the numeric value of the text: the number its leading characters form after any
// blanks (an optional sign, digits, a decimal point), 0 when it does not begin with a number. So
// "12abc" counts as 12 and a word counts as 0.
#include <QString>
#include <optional>

namespace settings {

double numeric_value(const QString& text);

struct TextRule {
    int max_length = 0;  // longer texts keep their first max_length characters; 0: no cut
    std::optional<int> min;  // a numeric value below it: the text becomes the limit's digits
    std::optional<int> max;  // then, a numeric value above it: the same with this limit

    static TextRule cut_to(int length)
    {
        TextRule r;
        r.max_length = length;
        return r;
    }
    static TextRule at_least(int low)
    {
        TextRule r;
        r.min = low;
        return r;
    }
    static TextRule between(int low, int high)
    {
        TextRule r;
        r.min = low;
        r.max = high;
        return r;
    }
};

QString hold_to_rule(const QString& text, const TextRule& rule);

// Reading a stored flag for a check box or an option pair: a value that is no number (possible
// only through the raw settings editor) reads as 0 rather than failing the window.
int stored_flag(const QString& category, const QString& name);

// Saves the program's settings store to both databases (the message about refused rows included).
void save_program_settings();

}  // namespace settings
