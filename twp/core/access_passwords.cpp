/*
 * Guards the program's actions with three hashed passwords held in a PasswordState. load_passwords
 * fills the hashes and has to run before the checks, since an empty hash counts as not set. The
 * checks ask through prompt(), which records in entered_admin and entered_super what the last
 * entry matched; check_password_level reads these flags before it asks again. set_access_password
 * changes both the store and the state but leaves saving to its caller.
 */
#include "twp/core/access_passwords.h"

#include "platform/text/ansi_text.h"
#include "common/binary_digits.h"
#include "common/setting_values.h"
#include "twp/core/password_hash.h"
#include "twp/core/settings_store.h"

#include <algorithm>

namespace core {

const QString kStartPasswordPrompt = QStringLiteral("A Password is required to start Tidewell Pro");

namespace {

const QString kSecurity = QStringLiteral("security");

QString& hashOf(PasswordState& s, AccessPassword which)
{
    switch (which) {
    case AccessPassword::Admin: return s.admin_hash;
    case AccessPassword::Super: return s.super_hash;
    case AccessPassword::User: break;
    }
    return s.user_hash;
}

// An unset password matches nothing, not even an empty entry.
bool matches(const QString& entry, const QString& hash) { return !hash.isEmpty() && verify_password(entry, hash); }

// One prompt. Whatever happens, the outcome of the earlier entry is gone; a cancelled prompt
// leaves no entry at all.
std::optional<QString> prompt(PasswordState& s, const QString& text, const PasswordAsker& ask)
{
    s.entered_admin = false;
    s.entered_super = false;
    std::optional<QString> entry = ask ? ask(text) : std::nullopt;
    if (entry) {
        s.entered_admin = matches(*entry, s.admin_hash);
        s.entered_super = matches(*entry, s.super_hash);
    }
    return entry;
}

PasswordAsker g_asker;

}  // namespace

QString password_setting_name(AccessPassword which)
{
    switch (which) {
    case AccessPassword::Admin: return QStringLiteral("admin_password");
    case AccessPassword::Super: return QStringLiteral("super_password");
    case AccessPassword::User: break;
    }
    return QStringLiteral("user_password");
}

bool is_password_set(const PasswordState& state, AccessPassword which)
{
    return !hashOf(const_cast<PasswordState&>(state), which).isEmpty();
}

QString decode_password(const QString& stored)
{
    QString clear;
    // "066130" gives "AB": 066 is 01000010, the same backwards, so 66 or B; 130 is 10000010,
    // backwards 01000001, so 65 or A, which goes in front of the B.
    for (int at = 0; at < int(stored.size()); at += 3) {
        const QString group = stored.mid(at, 3);
        int i = 0;
        // Leading spaces count as padding, so " 66" reads as 66. The number ends at the first
        // character that is not a digit, and a group without digits gives 0.
        while (i < int(group.size()) && group[i] == QLatin1Char(' '))
            ++i;
        int n = 0;
        for (; i < int(group.size()) && group[i] >= QLatin1Char('0') && group[i] <= QLatin1Char('9'); ++i)
            n = n * 10 + (group[i].unicode() - '0');
        // Eight binary digits keep the low 8 bits (300 reads 44); read backwards they give the
        // code with its bits in reverse order, which is how the form stored it.
        QString bits = common::tobinary(n, 8);
        std::reverse(bits.begin(), bits.end());
        clear.prepend(platform::ansi_char(static_cast<unsigned char>(common::todecimal(bits))));
    }
    return clear;
}

void load_passwords(SettingsStore& store, PasswordState& state, const OpenDatabases& dbs)
{
    bool migrated = false;
    for (AccessPassword which : {AccessPassword::Admin, AccessPassword::Super, AccessPassword::User}) {
        const QString name = password_setting_name(which);
        const QString stored = common::setting_text_form(store.get(kSecurity, name));
        QString& hash = hashOf(state, which);
        // Empty values and hashes are taken as they are, so a store that is already converted is
        // neither rewritten nor saved.
        if (stored.isEmpty() || is_password_hash(stored)) {
            hash = stored;
            continue;
        }
        hash = hash_password(decode_password(stored));
        store.put(kSecurity, name, hash);
        migrated = true;
    }
    state.entered_admin = false;
    state.entered_super = false;
    if (migrated)
        store.save(dbs);
}

bool check_start_password(PasswordState& state, const PasswordAsker& ask)
{
    // Without a user password the start asks nothing, even if the other two are set.
    if (state.user_hash.isEmpty())
        return true;
    for (int attempt = 0; attempt < 3; ++attempt) {
        state.password_prompt = kStartPasswordPrompt;
        const std::optional<QString> entry = prompt(state, state.password_prompt, ask);
        if (!entry)
            return false;
        // The user password passes here but sets neither flag, so a later guarded action still
        // asks.
        if (state.entered_admin || state.entered_super || matches(*entry, state.user_hash))
            return true;
    }
    return false;
}

bool check_password_level(PasswordState& state, int level, const PasswordAsker& ask)
{
    const bool adminSet = !state.admin_hash.isEmpty();
    const bool superSet = !state.super_hash.isEmpty();
    if (level == kSetupLevel) {
        if (!adminSet || state.entered_admin)
            return true;
        // The super-user password is refused here yet sets entered_super, so the next level-0
        // check passes without asking; a cancel clears that flag as well.
        prompt(state, state.password_prompt, ask);
        return state.entered_admin;
    }
    if (!adminSet && !superSet)
        return true;
    if (state.entered_admin || state.entered_super)
        return true;
    prompt(state, state.password_prompt, ask);
    return state.entered_admin || state.entered_super;
}

void set_access_password(SettingsStore& store, PasswordState& state, AccessPassword which, const QString& clear)
{
    QString& hash = hashOf(state, which);
    if (clear.isEmpty() ? hash.isEmpty() : matches(clear, hash))
        return;
    hash = clear.isEmpty() ? QString(QLatin1String("")) : hash_password(clear);
    store.put(kSecurity, password_setting_name(which), hash);
    // A flag stands for the password that was typed, so after a change the new one must be entered
    // before it counts. The user password has no flag to drop.
    if (which == AccessPassword::Admin)
        state.entered_admin = false;
    else if (which == AccessPassword::Super)
        state.entered_super = false;
}

// Created on the first call; callers share this one object through the reference.
PasswordState& password_state()
{
    static PasswordState state;
    return state;
}

void set_password_asker(PasswordAsker ask) { g_asker = std::move(ask); }

bool check_password_level(int level) { return check_password_level(password_state(), level, g_asker); }

}  // namespace core
