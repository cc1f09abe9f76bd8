// Two members of a group share one all-users folder, prepared as an administrator does it (the
// group's folder, set-group-id, no access for others), and each runs the real main program from a
// program folder of their own at the same time. The two main programs must keep one delivery engine
// between them for the one global database, so every message dropped in either program folder
// reaches the mail server once. Needs root (to make the users and the group), as CI runs; skipped
// otherwise.
#include "platform/db/database.h"
#include "platform/folders/data_modes.h"
#include "tests/e2e/throwaway_user.h"
#include "tests/support/lib/adopted_processes.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/peer_process.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/sqlite_cli.h"
#include "twp/schema/create_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kVersionFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");
constexpr int kMails = 30;

bool chownPath(const QString& path, uid_t uid, gid_t gid)
{
    return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}
bool chmodPath(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }

// The programs whose executable lies in folder, by process id.
std::vector<qint64> programsIn(const QString& folder, const QString& name)
{
    std::vector<qint64> out;
    const QString exe = folder + QLatin1Char('/') + name;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == exe)
            out.push_back(pid);
    }
    return out;
}

// A throwaway member of the group: a home of their own and a program folder of their own, which
// holds copies of the built programs and takes the member's drop files.
struct Member {
    QString user, home, programs;
    uid_t uid = 0;
    gid_t gid = 0;
    bool made = false;
    QProcess twp;
};

class SharedFolderEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "runs only as root: it makes two throwaway users and a group (CI runs as root)";
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(chmodPath(root.path(), 0755));
        group = QStringLiteral("twg%1").arg(::getpid());
        ASSERT_EQ(run_tool("groupadd", {group}), 0);
        groupMade = true;
        const struct group* gr = ::getgrnam(group.toLocal8Bit().constData());
        ASSERT_NE(gr, nullptr);
        gid = gr->gr_gid;

        // The all-users folder as the administrator prepares it: Corvane below it, the group's.
        common = root.path() + "/common";
        ASSERT_TRUE(QDir().mkpath(common + "/Corvane"));
        ASSERT_TRUE(chmodPath(common, 0755));
        ASSERT_TRUE(chownPath(common + "/Corvane", 0, gid));
        ASSERT_TRUE(chmodPath(common + "/Corvane", 02770));
        globalFolder = common + kVersionFolder;
        ASSERT_TRUE(platform::folders::makeDataPath(globalFolder));

        for (const char* name : {"a", "b"}) {
            // Listed before it is made, so that the tear-down removes whatever was made of it.
            Member* m = members.emplace_back(std::make_unique<Member>()).get();
            m->user = QStringLiteral("tw%1%2").arg(QLatin1String(name)).arg(::getpid());
            m->home = root.path() + "/home-" + name;
            m->programs = root.path() + "/programs-" + name;
            ASSERT_EQ(run_tool("useradd",
                               {"--no-create-home", "--home-dir", m->home, "--shell", "/usr/sbin/nologin",
                                "--user-group", "--groups", group, m->user}),
                      0);
            m->made = true;
            const passwd* pw = ::getpwnam(m->user.toLocal8Bit().constData());
            ASSERT_NE(pw, nullptr);
            m->uid = pw->pw_uid;
            m->gid = pw->pw_gid;
            for (const QString& folder : {m->home, m->programs}) {
                ASSERT_TRUE(QDir().mkpath(folder));
                ASSERT_TRUE(chownPath(folder, m->uid, m->gid));
            }
            ASSERT_TRUE(chmodPath(m->home, 0700));
            ASSERT_TRUE(chmodPath(m->programs, 0755));
            for (const char* program : {"twp", "twpdial"}) {
                const QString target = m->programs + "/" + program;
                ASSERT_TRUE(QFile::copy(twtest::ProgramRun::builtProgram(program), target));
                ASSERT_TRUE(chmodPath(target, 0755));
            }
        }
    }

    void TearDown() override
    {
        for (auto& m : members) {
            if (m->twp.state() != QProcess::NotRunning) {
                m->twp.terminate();
                if (!m->twp.waitForFinished(5000))
                    m->twp.kill();
                m->twp.waitForFinished(5000);
            }
        }
        // The engines they started end by themselves once no main window is left; ended here
        // regardless, before the members go: this process's adopted children, as is all that this
        // test's programs left.
        twtest::endAllAdopted();
        for (auto& m : members) {
            if (m->made) {
                run_tool("userdel", {m->user});
                if (m->uid != 0)  // found once made
                    QDir(QStringLiteral("/tmp/tidewell-%1").arg(m->uid)).removeRecursively();
                QDir("/tmp/runtime-" + m->user).removeRecursively();
            }
        }
        if (groupMade)
            run_tool("groupdel", {group});
    }

    // The global database with a mail carrier and its recipient, as a member's earlier run left it.
    void prepareDatabase(quint16 smtpPort)
    {
        const QString path = globalFolder + "twp.mdb";
        schema::CreateNewGlobalDatabase(path);
        auto db = platform::db::Database::open(path);
        for (const auto& [name, value] : {std::pair{"port", "0"},
                                          {"sender", "Desk"},
                                          {"sender_email", "desk@example.org"},
                                          {"retries", "2"},
                                          {"retry_interval", "0"}})
            twtest::setSetting(*db, "connector", name, value);
        db->execute("INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, tw_modem_settings, tw_maxchars, "
                    "tw_init_string, tw_retries, tw_message_limit, tw_auth_type, tw_relay_mail, tw_relay_server, "
                    "tw_priority) VALUES ('Mail', 'eml', '', ?, 500, '', 0, 0, 0, true, '127.0.0.1', 1)",
                    {QString::number(smtpPort)});
        db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, "
                    "tw_ad_hoc, tw_drop_control, tw_remove_from, tw_group) "
                    "VALUES ('ann', 'Ann', 'ann@example.com', 'Mail', 1000, true, false, false, true, false)");
        db.reset();
        // Left by a member: the group's, open to the group.
        for (const QString& file : QDir(globalFolder).entryList(QDir::Files)) {
            ASSERT_TRUE(chownPath(globalFolder + file, members[0]->uid, gid));
            ASSERT_TRUE(chmodPath(globalFolder + file, 0660));
        }
    }

    // Starts the member's main program as that member, with the environment a login gives and the
    // shared all-users folder.
    void start(Member& m)
    {
        QProcessEnvironment env;
        env.insert("HOME", m.home);
        env.insert("USER", m.user);
        env.insert("LOGNAME", m.user);
        env.insert("PATH", "/usr/local/bin:/usr/bin:/bin");
        env.insert("LANG", "C.UTF-8");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TWP_COMMON_APPDATA", common);
        env.insert("TWP_PROMPT_LOG", m.home + "/prompts.log");
        // The engine never asks the machine's resolver.
        env.insert("TWP_RESOLV_CONF", root.path() + "/no-resolv.conf");
        m.twp.setProcessEnvironment(env);
        m.twp.setWorkingDirectory(m.home);
        m.twp.setProcessChannelMode(QProcess::ForwardedChannels);
        // A member who keeps every file of their own to themselves.
        m.twp.setChildProcessModifier([] { ::umask(077); });
        m.twp.start(twtest::systemTool("setpriv"),
                    {"--reuid", m.user, "--regid", m.user, "--init-groups", "--", m.programs + "/twp"});
        ASSERT_TRUE(m.twp.waitForStarted(10000));
    }

    // A drop file in the member's program folder, the member's own.
    void drop(const Member& m, int n)
    {
        const QString path = QStringLiteral("%1/mail%2.asc").arg(m.programs).arg(n);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("ann\r\nops\r\nmail %1").arg(n).toUtf8());
        f.close();
        ASSERT_TRUE(chownPath(path, m.uid, m.gid));
    }

    std::vector<qint64> engines() const
    {
        std::vector<qint64> out;
        for (const auto& m : members)
            for (qint64 pid : programsIn(m->programs, "twpdial"))
                out.push_back(pid);
        return out;
    }
    QString prompts(const Member& m) const
    {
        QFile f(m.home + "/prompts.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir root;
    QString group, common, globalFolder;
    gid_t gid = 0;
    bool groupMade = false;
    std::vector<std::unique_ptr<Member>> members;
};

TEST_F(SharedFolderEngine, TwoMembersMainProgramsKeepOneEngineAndEveryMailGoesOutOnce)
{
    const QString record = root.path() + "/mails.jsonl";
    twtest::PeerProcess smtp;
    ASSERT_TRUE(smtp.start("/usr/bin/python3",
                           {twtest::PeerProcess::script("smtp_peer.py"), "--mode", "plain", "--record", record}))
        << smtp.problem().toStdString();
    prepareDatabase(smtp.port());

    for (auto& m : members)
        start(*m);
    // Each main program's first heartbeat looks for the engine and starts one when it finds none;
    // the two may start one each at the same moment, and then one of them ends at once.
    EXPECT_TRUE(twtest::waitFor([&] { return engines().size() == 1; }, 45000)) << engines().size() << " engines";
    for (auto& m : members)
        ASSERT_EQ(m->twp.state(), QProcess::Running)
            << m->user.toStdString() << " ended with " << m->twp.exitCode() << " ("
            << m->twp.errorString().toStdString() << "), saying: " << prompts(*m).toStdString();

    for (int n = 1; n <= kMails; ++n)
        drop(*members[n % 2], n);
    const QString db = globalFolder + "twp.mdb";
    const auto sentRows = [&] {
        return twtest::sqliteRows(db, "select count(*) from tw_messages where tw_sent <> 0").value(0).toInt();
    };
    ASSERT_TRUE(twtest::waitFor([&] { return sentRows() >= kMails; }, 120000))
        << sentRows() << " sent\n"
        << prompts(*members[0]).toStdString() << prompts(*members[1]).toStdString();
    // Another engine would send each mail again at its own next poll, a second or so later.
    const auto received = [&] {
        QMap<QString, int> out;
        QFile f(record);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    ++out[QJsonDocument::fromJson(line).object().value("body").toString().trimmed()];
        return out;
    };
    const auto mailCount = [&] {
        int n = 0;
        for (int times : received())
            n += times;
        return n;
    };
    EXPECT_FALSE(twtest::waitFor([&] { return mailCount() > kMails; }, 4000)) << mailCount() << " mails";

    QStringList wrong;
    for (int n = 1; n <= kMails; ++n)
        if (const int times = received().value(QStringLiteral("mail %1").arg(n)); times != 1)
            wrong << QStringLiteral("mail %1 arrived %2 times").arg(n).arg(times);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join("\n").toStdString();
    EXPECT_EQ(received().size(), kMails);
    EXPECT_EQ(engines().size(), 1u);

    // The engine's lock lies beside the database, the group's and open to it, whichever member
    // made it.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(globalFolder + "twpdial.lock").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, gid);
    for (auto& m : members)
        EXPECT_EQ(prompts(*m), "") << m->user.toStdString();

    // What the programs made in the shared folder (SQLite's log and its index among them) is the
    // group's: the other member's program wrote it, from its first moment.
    for (const QString& file : QDir(globalFolder).entryList(QDir::Files | QDir::Hidden)) {
        struct stat made {};
        ASSERT_EQ(::stat(QFile::encodeName(globalFolder + file).constData(), &made), 0) << file.toStdString();
        EXPECT_EQ(made.st_mode & 0770, 0660u) << file.toStdString();
        EXPECT_EQ(made.st_gid, gid) << file.toStdString();
    }

    // The members start with umask 077, and every program keeps it: files a member saves elsewhere
    // (an export, a report) stay the member's alone.
    std::vector<qint64> programs = engines();
    for (auto& m : members)
        programs.push_back(m->twp.processId());
    for (qint64 pid : programs) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        ASSERT_TRUE(status.open(QIODevice::ReadOnly)) << pid;
        const QByteArray text = status.readAll();
        const qsizetype at = text.indexOf("\nUmask:\t");
        ASSERT_GE(at, 0) << pid;
        const int umask = text.mid(at + 8, 4).toInt(nullptr, 8);
        EXPECT_EQ(umask, 077) << pid << " works with umask " << text.mid(at + 8, 4).constData();
    }
}

}  // namespace
