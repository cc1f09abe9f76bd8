/*
 * Checks the three password pairs and passes the changed ones to the settings store. Both steps
 * walk the pairs by index, and kOrder and kMismatch are indexed the same way, so the three orders
 * must stay equal.
 */
#include "twp/settings/password_setup.h"

#include "twp/core/settings_store.h"

namespace settings {

namespace {

const core::AccessPassword kOrder[3] = {core::AccessPassword::Admin, core::AccessPassword::Super,
                                        core::AccessPassword::User};
const char* const kMismatch[3] = {
    "The two Admin passwords you entered don't match.  Please re-enter",
    "The two Super User passwords you entered don't match.  Please re-enter",
    "The two User passwords you entered don't match.  Please re-enter",
};

// A pair marked for removal is exempt from the checks, since its texts are not going to be used.
bool compared(const PasswordPair& p) { return p.typed && !p.remove; }

}  // namespace

std::optional<PasswordSetupRefusal> check_password_pairs(PasswordPairs& pairs)
{
    // All pairs are trimmed before the first check can return, so a refusal leaves none of the
    // typed ones untrimmed.
    for (PasswordPair& p : pairs) {
        if (!compared(p))
            continue;
        p.text1 = p.text1.trimmed();
        p.text2 = p.text2.trimmed();
    }
    for (size_t i = 0; i < pairs.size(); ++i)
        if (compared(pairs[i]) && pairs[i].text1 != pairs[i].text2)
            return PasswordSetupRefusal{QString::fromLatin1(kMismatch[i]), QStringLiteral("Password Mismatch")};
    // The texts of a pair are known to be equal by now, so measuring text1 is enough. A mismatch
    // in the User pair is reported before an Admin password that is too long.
    for (const PasswordPair& p : pairs)
        if (compared(p) && p.text1.size() > kPasswordLimit)
            return PasswordSetupRefusal{QStringLiteral("Passwords can only be a maximum of 20 characters long."),
                                        QStringLiteral("Invalid Password")};
    return std::nullopt;
}

void store_password_pairs(const PasswordPairs& pairs)
{
    for (size_t i = 0; i < pairs.size(); ++i) {
        const PasswordPair& p = pairs[i];
        // Removal is asked first, so it wins over typed text; the empty password clears the one in
        // force.
        if (p.remove)
            core::set_access_password(core::settings_store(), core::password_state(), kOrder[i], QString());
        else if (p.typed)
            core::set_access_password(core::settings_store(), core::password_state(), kOrder[i], p.text1);
    }
}

}  // namespace settings
