// The set-up scripts as a user meets them: run for real from the source tree, with the system's
// package tools, sudo, cmake and the programs replaced by fakes that record how they were called.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Builds a small closed world for each test: a directory that is the whole PATH, a build
// directory, and a log in which the fakes write down their calls. A test sets variables in env,
// runs a script and then reads its exit code, its output and the log.
class Scripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        bin = tmp.path() + "/bin";
        build = tmp.path() + "/build";
        calls = tmp.path() + "/calls";
        ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(build));
        // Only these tools are on the PATH: what the scripts need of the system, and the fakes.
        for (const char* tool : {"bash", "dirname", "grep", "cat", "nproc", "awk", "ctest"}) {
            // Looked up on the test's own PATH, since the one given to the scripts holds nothing
            // until these links are made.
            const QString real = QStandardPaths::findExecutable(tool);
            ASSERT_FALSE(real.isEmpty()) << tool;
            ASSERT_TRUE(QFile::link(real, bin + "/" + tool));
        }
        // dpkg-query knows every package as installed except those in $FAKE_MISSING.
        fake("dpkg-query",
             "pkg=\"${@: -1}\"\nfor m in $FAKE_MISSING; do [ \"$m\" = \"$pkg\" ] && exit 1; done\n"
             "printf 'install ok installed'\n");
        // Lets a test play root or an ordinary user by setting FAKE_UID, whoever really runs it.
        fake("id", "echo \"$FAKE_UID\"\n");
        // Only records its arguments, one line per call, and succeeds, so no package is ever
        // installed.
        fake("apt-get", "echo \"apt-get $*\" >>\"$CALLS\"\n");
        fake("cmake", "echo \"cmake $*\" >>\"$CALLS\"\n");
        QDir().mkpath(build + "/twp");
        // Stands where the script looks for the built program, so a test can see the arguments
        // that reach it.
        fakeAt(build + "/twp/twp", "echo \"twp $*\" >>\"$CALLS\"\n");
        // Replaces the system's PATH instead of adding to it, so a tool that was not linked or
        // faked is not found at all.
        env.insert("PATH", bin);
        env.insert("CALLS", calls);
        env.insert("FAKE_UID", "1000");
        env.insert("TWP_BUILD_DIR", build);
    }

    void fake(const QString& name, const QByteArray& body) { fakeAt(bin + "/" + name, body); }
    // Writes an executable bash script, replacing whatever the file held before.
    void fakeAt(const QString& path, const QByteArray& body)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first line names bash by its full path, so starting a fake does not depend on the
        // PATH it is run with.
        f.write("#!" + QFile::encodeName(QStandardPaths::findExecutable("bash")) + "\n" + body);
        // Closed before anything runs it, because the content must be on disk and Linux refuses to
        // execute a file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    struct Result {
        int code;
        QString out;
        QString err;
    };
    // Runs a script from the source tree to its end, with env as its whole environment.
    Result run(const QString& script, const QStringList& args = {})
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TW_SOURCE_DIR "/scripts/") + script, args);
        // A script that does not end within 60 seconds gives the code -1, which no test expects,
        // so a hang becomes a failure.
        if (!p.waitForFinished(60000))
            return {-1, {}, {}};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QStringList called() const
    {
        QFile f(calls);
        // The log is created by the first fake that writes to it, so a missing file means that
        // none was called.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir tmp;
    QString bin, build, calls;
    // Starts as a copy of the real environment, so a test that needs a variable unset has to
    // remove it itself.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(Scripts, SetupNamesTheMissingPackagesAndHowToInstallThem)
{
    struct Case {
        const char* what;
        const char* uid;
        bool sudo;
        int code;
        const char* said;  // on standard error
        const char* installer;  // how apt-get was called; empty: not at all
    } const cases[] = {
        {"a user without sudo", "1000", false, 1,
         "Ask an administrator to run, as root:\n  apt-get update && apt-get install -y --no-install-recommends efax swaks",
         ""},
        {"a user with sudo", "1000", true, 0, "Installing them needs root: asking sudo.",
         "sudo apt-get install -y -qq --no-install-recommends efax swaks"},
        {"root", "0", true, 0, "", "apt-get install -y -qq --no-install-recommends efax swaks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log and the fake sudo are left from the case before. Both go, since the fakes append
        // to the log and the mere presence of sudo changes what the script does.
        QFile::remove(calls);
        QFile::remove(bin + "/sudo");
        // Writes its name without a line end and then runs the command it was given, so the line
        // finished by the fake apt-get reads "sudo apt-get install" and so on.
        if (c.sudo)
            fake("sudo", "echo -n 'sudo ' >>\"$CALLS\"\nexec \"$@\"\n");
        env.insert("FAKE_UID", c.uid);
        // Given in the reverse of the expected order: the names must come out as "efax swaks"
        // however this variable lists them.
        env.insert("FAKE_MISSING", "swaks efax");
        const Result r = run("setup");
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains("These Debian packages are missing: efax swaks")) << r.err.toStdString();
        // For root the expected text is empty, which any output contains, so that case checks
        // nothing here.
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        // With so small a PATH, a script that begins to use another tool would print this, and the
        // tool then has to be linked or faked in SetUp.
        EXPECT_FALSE(r.err.contains("command not found")) << r.err.toStdString();
        // Keeps the install calls and drops others such as an update. Joining them means that a
        // second install would show up as well.
        EXPECT_EQ(called().filter("install").join('|'), c.installer);
    }

    // Nothing missing: nothing said, nothing installed, whoever runs it.
    env.insert("FAKE_MISSING", "");
    // Clears what the last case logged. Its user id 0 and its sudo are still in place, so the
    // script could install if it wanted to.
    QFile::remove(calls);
    const Result r = run("setup");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(called().isEmpty());
}

TEST_F(Scripts, RunChecksTheDisplayFirstAndBuildsOnlyThePrograms)
{
    // Any of these three may be set on the machine that runs the tests, and the script must see
    // none of them.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("FAKE_MISSING", "swaks");  // a set-up would say so: it must not run either
    Result r = run("run");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith("twp needs a display")) << r.err.toStdString();
    // An empty log shows that the check came before both the configure and the build.
    EXPECT_TRUE(called().isEmpty()) << called().join('|').toStdString();

    env.insert("FAKE_MISSING", "");
    // No such display has to exist, because the program started at the end is a fake.
    env.insert("DISPLAY", ":99");
    r = run("run", {"/localdb"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList c = called();
    // Configure, build and start, in that order; a call to apt-get would make it more than three.
    ASSERT_EQ(c.size(), 3) << c.join('|').toStdString();
    EXPECT_TRUE(c[0].startsWith("cmake -S ")) << c[0].toStdString();  // the first configure
    EXPECT_TRUE(c[1].startsWith("cmake --build " + build)) << c[1].toStdString();
    // Naming the target is what keeps the tests and everything else from being built when a user
    // only wants to run the program.
    EXPECT_TRUE(c[1].endsWith("--target program_folder")) << c[1].toStdString();
    EXPECT_EQ(c[2], "twp /localdb");
}

TEST_F(Scripts, TestSaysWhyEachSkippedTestWasSkipped)
{
    // A real CTest run over three tests shaped as GoogleTest prints them: one skipped, one passed,
    // and one that passed but left out a case it could not run here.
    QFile lists(tmp.path() + "/project/CMakeLists.txt");
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/project") && lists.open(QIODevice::WriteOnly));
    // A raw string, so the backslashes reach CMake unchanged. The project uses no language and so
    // needs no compiler. The regular expression makes CTest report a test as skipped whenever its
    // output has the marker, which also catches Folders.TwoCases although it ends with OK.
    lists.write(R"(cmake_minimum_required(VERSION 3.25)
project(p NONE)
enable_testing()
add_test(NAME Folders.AsAnotherUser COMMAND sh -c "printf '[ RUN      ] Folders.AsAnotherUser\n/src/folders_test.cpp:52: Skipped\nruns only as root: it makes a throwaway user\n\n[  SKIPPED ] Folders.AsAnotherUser (0 ms)\n'")
add_test(NAME Folders.Plain COMMAND sh -c "echo '[       OK ] Folders.Plain (0 ms)'")
add_test(NAME Folders.TwoCases COMMAND sh -c "printf '[ RUN      ] Folders.TwoCases
[  SKIPPED ] the case of another user needs root
[       OK ] Folders.TwoCases (0 ms)
'")
set_tests_properties(Folders.AsAnotherUser Folders.Plain Folders.TwoCases PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
)");
    lists.close();
    QProcess configure;
    // Uses the real cmake from the test's own PATH, as the one in bin is a fake that only writes
    // to the log. It configures into the directory that TWP_BUILD_DIR names, so the script finds
    // these tests there.
    configure.start(QStandardPaths::findExecutable("cmake"),
                    {"-S", tmp.path() + "/project", "-B", build, "-G", "Ninja"});
    ASSERT_TRUE(configure.waitForFinished(60000) && configure.exitCode() == 0)
        << configure.readAllStandardError().toStdString();
    // The small tests are run through sh, which SetUp does not link.
    QFile::link(QStandardPaths::findExecutable("sh"), bin + "/sh");

    const Result r = run("test");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Folders.AsAnotherUser (Skipped)")) << r.out.toStdString();
    // The tests run side by side, so the reasons come in the order the tests ended.
    const qsizetype at = r.out.indexOf("Why tests were skipped:\n");
    // indexOf gives -1 when the heading is absent, and the lines below could not be cut out then.
    ASSERT_GE(at, 0) << r.out.toStdString();
    // Takes the text from the heading to the end and drops the heading itself, so only the reasons
    // are left. They are sorted next, because their order may change from run to run.
    QStringList reasons = r.out.mid(at).split('\n', Qt::SkipEmptyParts).mid(1);
    reasons.sort();
    EXPECT_EQ(reasons,
              (QStringList{"  Folders.AsAnotherUser: runs only as root: it makes a throwaway user",
                           "  Folders.TwoCases: the case of another user needs root"}))
        << r.out.toStdString();
    // With the colon, this matches only a line that gives a reason; the plain name appears in
    // CTest's own list of tests anyway.
    EXPECT_FALSE(r.out.contains("Folders.Plain:")) << r.out.toStdString();
}

}  // namespace
