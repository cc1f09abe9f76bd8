// Access passwords: the hashes, the checks of each level and the move from the older form.
#include "settings_db.h"

#include "twp/core/access_passwords.h"
#include "twp/core/password_hash.h"
#include "twp/core/settings_store.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <deque>

using namespace core;
using settings_test::DbFixture;

namespace {

class HashTest : public ::testing::Test {
protected:
    void SetUp() override { set_password_hash_iterations(1000); }
    void TearDown() override { set_password_hash_iterations(0); }
};

TEST_F(HashTest, HashesVerifyOnlyTheExactPassword)
{
    const QString h = hash_password("Secret 1");
    EXPECT_TRUE(is_password_hash(h));
    EXPECT_LE(h.size(), 255);
    EXPECT_FALSE(h.contains('\\'));  // the text getter would decode it
    EXPECT_TRUE(verify_password("Secret 1", h));
    EXPECT_FALSE(verify_password("secret 1", h));
    EXPECT_FALSE(verify_password("Secret 1 ", h));
    EXPECT_FALSE(verify_password("", h));
    EXPECT_NE(hash_password("Secret 1"), h);  // a fresh salt each time
}

TEST_F(HashTest, DamagedStoredValuesMatchNothing)
{
    const QString h = hash_password("x");
    QStringList parts = h.split('$');
    for (const QString& bad : {QString("x"), QString("pbkdf2-sha256$"), QString("pbkdf2-sha256$1000$$"),
                               QString(h).replace("$1000$", "$10$"),  // too few iterations
                               QString(h).replace("$1000$", "$99999999$"),  // too many to compute
                               h.left(h.size() - 4) + "!!!!"})
        EXPECT_FALSE(verify_password("x", bad)) << bad.toStdString();
}

// A hash stored by an earlier build (made independently of this code) still verifies: the stored
// form and its iteration count are what a check uses, whatever the count for new hashes is.
TEST(StoredHash, AHashMadeElsewhereVerifies)
{
    const QString stored = "pbkdf2-sha256$1000$AAECAwQFBgcICQoLDA0ODw==$ZYuGJwV7SfiSUVuPy0FYUp4i822dRi7KxSpGqDhnYJA=";
    EXPECT_TRUE(verify_password(QString::fromUtf8("Geheim \u00fc"), stored));
    EXPECT_FALSE(verify_password("Geheim u", stored));
}

TEST(OldPasswordForm, DecodesTheReversibleForm)
{
    EXPECT_EQ(decode_password("198070134"), "abc");  // a=97 b=98 c=99, bits reversed, order reversed
    EXPECT_EQ(decode_password(""), "");
    EXPECT_EQ(decode_password("300"), "4");  // low 8 bits of 300 are 44; reversed, 52
    EXPECT_EQ(decode_password("1980"), QString(QChar(0)) + QChar(0x63));  // short last group reads 0
    EXPECT_EQ(decode_password(" 66"), "B");  // 66 = 01000010 reversed is itself
}

// ---- checks -----------------------------------------------------------------------------------------

// A prompt that answers from a script and records what it was asked.
struct ScriptedAsker {
    std::deque<std::optional<QString>> answers;
    QStringList asked;
    PasswordAsker fn()
    {
        return [this](const QString& prompt) -> std::optional<QString> {
            asked << prompt;
            if (answers.empty())
                return std::nullopt;
            auto a = answers.front();
            answers.pop_front();
            return a;
        };
    }
};

class PasswordChecks : public HashTest {
protected:
    void setPasswords(const QString& admin, const QString& super, const QString& userPass)
    {
        state = {};
        state.admin_hash = admin.isEmpty() ? QString() : hash_password(admin);
        state.super_hash = super.isEmpty() ? QString() : hash_password(super);
        state.user_hash = userPass.isEmpty() ? QString() : hash_password(userPass);
        state.password_prompt = "A password is required to edit carriers";
    }
    PasswordState state;
};

struct LevelCase {
    const char* admin;
    const char* super;
    int level;
    std::optional<QString> entry;  // what the prompt answers (nullopt: Cancel)
    bool asks;
    bool passes;
};

TEST_F(PasswordChecks, EachLevelAsksWhenAGuardingPasswordIsSet)
{
    const std::optional<QString> cancel;
    const LevelCase cases[] = {
        // nothing set: no prompt at any level
        {"", "", 1, cancel, false, true},
        {"", "", 0, cancel, false, true},
        // only the super-user password
        {"", "su", 1, cancel, false, true},
        {"", "su", 0, QString("su"), true, true},
        {"", "su", 0, QString("SU"), true, false},  // letter case counts
        // only the administrator password: level 0 asks too and accepts it
        {"ad", "", 1, QString("ad"), true, true},
        {"ad", "", 0, QString("ad"), true, true},
        {"ad", "", 0, QString("x"), true, false},
        // both set
        {"ad", "su", 0, QString("su"), true, true},
        {"ad", "su", 0, QString("ad"), true, true},
        {"ad", "su", 1, QString("su"), true, false},
        {"ad", "su", 1, QString("ad"), true, true},
        {"ad", "su", 7, QString("su"), true, true},  // any level but 1 is level 0
        {"ad", "su", 1, cancel, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.admin) + "/" + c.super + " level " + std::to_string(c.level));
        setPasswords(c.admin, c.super, "user only");
        ScriptedAsker ask;
        ask.answers.push_back(c.entry);
        EXPECT_EQ(check_password_level(state, c.level, ask.fn()), c.passes);
        EXPECT_EQ(ask.asked, c.asks ? QStringList{"A password is required to edit carriers"} : QStringList{});
    }
}

TEST_F(PasswordChecks, AnAcceptedEntryCountsForLaterChecks)
{
    setPasswords("ad", "su", "");
    ScriptedAsker ask;
    ask.answers = {QString("su")};
    EXPECT_FALSE(check_password_level(state, 1, ask.fn()));  // super-user at a setup prompt
    EXPECT_TRUE(check_password_level(state, 0, ask.fn()));  // ... passes maintenance unasked
    EXPECT_EQ(ask.asked.size(), 1);

    ask.answers = {QString("ad")};
    EXPECT_TRUE(check_password_level(state, 1, ask.fn()));
    EXPECT_TRUE(check_password_level(state, 1, ask.fn()));
    EXPECT_TRUE(check_password_level(state, 0, ask.fn()));
    EXPECT_EQ(ask.asked.size(), 2);

    // A wrong entry discards the accepted one.
    state.entered_admin = false;
    ask.answers = {QString("wrong")};
    EXPECT_FALSE(check_password_level(state, 1, ask.fn()));
    EXPECT_FALSE(state.entered_super);
    ask.answers = {std::nullopt};
    EXPECT_FALSE(check_password_level(state, 0, ask.fn()));
    EXPECT_EQ(ask.asked.size(), 4);
}

TEST_F(PasswordChecks, StartPassword)
{
    struct Case {
        const char* admin;
        const char* super;
        const char* userPass;
        std::vector<std::optional<QString>> entries;
        bool starts;
        int asked;
    };
    const std::optional<QString> cancel;
    const Case cases[] = {
        {"ad", "su", "", {}, true, 0},  // asked only when the user password is set
        {"", "", "us", {QString("us")}, true, 1},
        {"ad", "", "us", {QString("ad")}, true, 1},
        {"", "su", "us", {QString("x"), QString("su")}, true, 2},
        {"", "", "us", {QString(""), QString("x"), QString("y"), QString("us")}, false, 3},
        {"", "", "us", {QString("x"), cancel, QString("us")}, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.admin) + "/" + c.super + "/" + c.userPass);
        setPasswords(c.admin, c.super, c.userPass);
        ScriptedAsker ask;
        ask.answers.assign(c.entries.begin(), c.entries.end());
        EXPECT_EQ(check_start_password(state, ask.fn()), c.starts);
        EXPECT_EQ(ask.asked.size(), c.asked);
        for (const QString& p : ask.asked)
            EXPECT_EQ(p, "A Password is required to start Tidewell Pro");
    }

    // The administrator password typed at the start passes every later check.
    setPasswords("ad", "su", "us");
    ScriptedAsker ask;
    ask.answers = {QString("ad")};
    EXPECT_TRUE(check_start_password(state, ask.fn()));
    EXPECT_TRUE(check_password_level(state, 1, ask.fn()));
    EXPECT_EQ(ask.asked.size(), 1);
}

// ---- stored passwords ---------------------------------------------------------------------------

class StoredPasswords : public DbFixture {};

TEST_F(StoredPasswords, OlderFormIsAcceptedOnceAndRewrittenAsAHash)
{
    addSetting(*global, "security", "admin_password", "198070134");  // "abc" in the older form
    addSetting(*global, "security", "super_password", "");
    addSetting(*global, "security", "user_password", "");
    SettingsStore store;
    store.load(dbs());
    PasswordState state;
    load_passwords(store, state, dbs());

    const auto rows = settingRows(*global);
    EXPECT_TRUE(is_password_hash(rows.at("security.admin_password")));
    EXPECT_EQ(rows.at("security.super_password"), "");
    EXPECT_EQ(store.getText("security", "admin_password"), rows.at("security.admin_password"));

    ScriptedAsker ask;
    ask.answers = {QString("abc")};
    state.password_prompt = "A password is required for the setup screens";
    EXPECT_TRUE(check_password_level(state, 1, ask.fn()));

    // The next start finds the hash and leaves it alone.
    SettingsStore next;
    next.load(dbs());
    PasswordState nextState;
    load_passwords(next, nextState, dbs());
    EXPECT_EQ(nextState.admin_hash, rows.at("security.admin_password"));
    EXPECT_TRUE(verify_password("abc", nextState.admin_hash));
}

TEST_F(StoredPasswords, SettingAPassword)
{
    SettingsStore store;
    PasswordState state;
    set_access_password(store, state, AccessPassword::Admin, "ad");
    set_access_password(store, state, AccessPassword::User, "us");
    EXPECT_TRUE(is_password_set(state, AccessPassword::Admin));
    EXPECT_FALSE(is_password_set(state, AccessPassword::Super));
    EXPECT_TRUE(verify_password("us", store.getText("security", "user_password")));

    ScriptedAsker ask;
    ask.answers = {QString("ad")};
    EXPECT_TRUE(check_password_level(state, 1, ask.fn()));

    // Applying the same password again keeps the entered one valid; a new one asks again.
    const QString before = state.admin_hash;
    set_access_password(store, state, AccessPassword::Admin, "ad");
    EXPECT_EQ(state.admin_hash, before);
    EXPECT_TRUE(check_password_level(state, 1, ask.fn()));
    set_access_password(store, state, AccessPassword::Admin, "new");
    ask.answers = {QString("ad")};
    EXPECT_FALSE(check_password_level(state, 1, ask.fn()));

    set_access_password(store, state, AccessPassword::User, "");  // cleared
    EXPECT_EQ(store.getText("security", "user_password"), "");
    EXPECT_FALSE(is_password_set(state, AccessPassword::User));
}

}  // namespace
