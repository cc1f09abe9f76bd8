/*
 * Checks and tidies the texts of a group's boxes and builds the label of a directory entry. The
 * character table in short_name_char drives ruled_short_name, which check_new_group runs once both
 * texts are trimmed and known not to be empty. The two check functions change the fields they are
 * given and answer the first refusal or nothing. Cutting to width is left to the functions for
 * leaving a box and to GroupStore.
 */
#include "twp/groups/group_rules.h"

#include "twp/core/settings_store.h"
#include "twp/core/text_procs.h"

namespace groups {

const Notice kNoRecipients{QStringLiteral("At Least One Recipient Must Be Setup First"),
                           QStringLiteral("No Recipients")};
const Notice kGroupAdded{QStringLiteral("Group record added"), QStringLiteral("Group Added")};
const Notice kNameInUse{QStringLiteral("That Short Name is already in use"), QStringLiteral("Bad Name")};

namespace {

const Notice kNoShortName{QStringLiteral("A Short Name must be entered"), QStringLiteral("No Group Name")};
const Notice kNoDescription{QStringLiteral("A Description must be entered"), QStringLiteral("No Description")};
const Notice kBadShortName{QStringLiteral("Illegal Characters in the Short Name"), QStringLiteral("BAD GROUP")};
const Notice kBadDescription{QStringLiteral("Illegal Characters in Description"), QStringLiteral("BAD GROUP")};

constexpr char16_t kGrave = u'`';

}  // namespace

CharVerdict short_name_char(QChar c)
{
    const char16_t u = c.unicode();
    // The ranges leave out the blank (32), "@" (64), "[" to "^" (91-94) and everything from "{"
    // (123) upwards.
    if ((u >= 44 && u <= 63) || (u >= 65 && u <= 90) || (u >= 95 && u <= 122))
        return CharVerdict::Accepted;
    if (u == u'"' || u == u'\'')
        return CharVerdict::Replaced;
    return CharVerdict::Refused;
}

QString ruled_short_name(const QString& text, bool* refused)
{
    QString out = text;
    bool bad = false;
    // For a"b c"d the first quote becomes a grave accent, then the blank is refused and the loop
    // stops, so the second quote stays as typed.
    for (qsizetype i = 0; i < out.size(); ++i) {
        const CharVerdict v = short_name_char(out[i]);
        if (v == CharVerdict::Replaced) {
            out[i] = QChar(kGrave);
        } else if (v == CharVerdict::Refused) {
            bad = true;
            break;
        }
    }
    if (refused)
        *refused = bad;
    return out;
}

bool description_allowed(const QString& text) { return !text.contains(u'(') && !text.contains(u')'); }

QString description_on_leave(const QString& text) { return text.left(kDescriptionWidth); }

// The cut comes before the trim: 40 blanks followed by "ops" give an empty name, not "ops".
QString new_short_name_on_leave(const QString& text) { return text.left(kShortNameWidth).trimmed().toLower(); }

QString comment_on_leave(const QString& text) { return text.left(kCommentWidth); }

QString proposed_short_name(const QString& description)
{
    return core::make_identifier(description).left(kShortNameWidth);
}

std::optional<Notice> check_new_group(GroupFields& f)
{
    // Trimming first makes a box of blanks count as empty. The trimmed texts stay in f even when a
    // check refuses.
    f.short_name = f.short_name.trimmed();
    f.description = f.description.trimmed();
    if (f.short_name.isEmpty())
        return kNoShortName;
    if (f.description.isEmpty())
        return kNoDescription;
    bool refused = false;
    f.short_name = ruled_short_name(f.short_name, &refused);
    if (refused)
        return kBadShortName;
    if (!description_allowed(f.description))
        return kBadDescription;
    return std::nullopt;
}

std::optional<Notice> check_edited_group(GroupFields& f)
{
    // The short name is trimmed but not checked, so a stored name outside the character table does
    // not block an edit of the other fields.
    f.short_name = f.short_name.trimmed();
    f.description = f.description.trimmed();
    if (f.description.isEmpty())
        return kNoDescription;
    if (!description_allowed(f.description))
        return kBadDescription;
    return std::nullopt;
}

QString entry_label(const QString& full_name, bool group, bool group_label_after)
{
    if (!group)
        return full_name;
    // "Ops" becomes "Ops (G)" or "(G) Ops". The second form sorts groups ahead of labels that
    // begin with a letter or digit.
    return group_label_after ? full_name + QStringLiteral(" (G)") : QStringLiteral("(G) ") + full_name;
}

bool group_label_after()
{
    return core::get_setting_flag(QStringLiteral("display"), QStringLiteral("group_label_after")) != 0;
}

}  // namespace groups
