#pragma once
// The rules of a group's own directory row that need no database: the widths of its boxes, which
// characters a short name and a description may hold, what leaving a box does to its text, and the
// label by which a directory entry stands in the members lists and the preset windows.
#include <QString>
#include <optional>

namespace groups {

// Widths of tw_full_name, tw_name, tw_extra1 and tw_extra2.
constexpr int kDescriptionWidth = 40;
constexpr int kShortNameWidth = 40;
constexpr int kCommentWidth = 80;

// A message box: text and title, one OK button.
struct Notice {
    QString text;
    QString title;
    friend bool operator==(const Notice&, const Notice&) = default;
};

// The texts of the editor's boxes and its tick.
struct GroupFields {
    QString description;  // tw_full_name
    QString short_name;  // tw_name
    QString extra1;
    QString extra2;
    bool on_call = false;
};

// Short name character table: "," to "?" (44-63), capitals (65-90) and "_" to "z" (95-122) pass;
// a double quote or an apostrophe becomes the grave accent and passes; nothing else does.
enum class CharVerdict { Accepted, Replaced, Refused };
CharVerdict short_name_char(QChar c);
// The short name with quotes and apostrophes replaced by the grave accent, as far as the first
// refused character; `refused` tells whether one was met (the rest of the text is then unchanged).
QString ruled_short_name(const QString& text, bool* refused);
bool description_allowed(const QString& text);  // no "(" or ")"

// Leaving a box: the text cut to its width; a new group's short name also trimmed and lowered.
QString description_on_leave(const QString& text);
QString new_short_name_on_leave(const QString& text);
QString comment_on_leave(const QString& text);
// The short name proposed for a description when the Short Name box is still empty.
QString proposed_short_name(const QString& description);

// The checks of a new group's Apply in their order, on trimmed texts (the short name's quotes are
// replaced in `f` on the way, as the box shows them); the first failing one, or nothing.
std::optional<Notice> check_new_group(GroupFields& f);
// The checks of an edited group's Apply.
std::optional<Notice> check_edited_group(GroupFields& f);

// An entry's label in the members lists and the preset windows: its full name, a group with
// " (G)" after it (group_label_after) or "(G) " before it. No ad-hoc mark, no short name in
// place of a blank full name.
QString entry_label(const QString& full_name, bool group, bool group_label_after);
// display.group_label_after from the settings store.
bool group_label_after();

extern const Notice kNoRecipients;
extern const Notice kGroupAdded;
extern const Notice kNameInUse;

}  // namespace groups
