// The fax service over a sendfax client: a stand-in on PATH records what it was given (its
// arguments, the document's text and mode) and answers as scripted.
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/temp_folders.h"

#include "platform/seams/wait.h"
#include "twpdial/fax/sendfax_service.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace faxtest {
namespace {

using Outcome = twpdial::FaxService::Outcome;

// Checks the sendfax client wrapper by running a real child process. SetUp puts a temporary folder
// at the front of PATH and writes a document to fax; standIn() places a shell script named sendfax
// there, which must happen before submit() unless a missing client is the point. The script stores
// what it was given in record files beside itself, and recorded() reads them back. PATH belongs to
// the whole process, so TearDown restores it.
class SendfaxServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setWaiter(nullptr);
        bin = folders.path(QStringLiteral("bin"));
        QDir().mkpath(bin);
        oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
        document = folders.path(QStringLiteral("fax.txt"));
        QFile f(document);
        f.open(QIODevice::WriteOnly);
        f.write("To: Bob\r\n\r\nDisk full\r\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    void TearDown() override { qputenv("PATH", oldPath); }

    // The stand-in: records, then ends with `answer` (shell commands).
    void standIn(const char* answer)
    {
        const QString path = QDir(bin).filePath(QStringLiteral("sendfax"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The argument file is emptied on each run, so a second submission does not add to the
        // first. After the loop, doc holds the last argument, which is why the document has to
        // come last on the command line.
        f.write("#!/bin/sh\n"
                "rec=\"$(dirname \"$0\")/record\"\n"
                ": > \"$rec.args\"\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$rec.args\"; doc=$a; done\n"
                "cp \"$doc\" \"$rec.doc\"\n"
                "stat -c %a \"$doc\" > \"$rec.mode\"\n");
        // Added after the recording, so the record is complete even when the answer fails or
        // hangs.
        f.write(answer);
        f.write("\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QByteArray recorded(const char* what) const
    {
        QFile f(QDir(bin).filePath(QStringLiteral("record.") + QLatin1String(what)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    twpdial::FaxJob job(const QString& server = {}) const
    {
        return {server, QStringLiteral("912"), QStringLiteral("Bob Smith"), document};
    }

    twtest::TempFolders folders;
    QString bin;
    QString document;
    QByteArray oldPath;
};

TEST_F(SendfaxServiceTest, AnAcceptedJobGivesItsId)
{
    standIn("echo 'request id is 42 (group id 42) for host localhost (1 file)'; exit 0");
    const auto r = twpdial::SendfaxService().submit(job());
    EXPECT_EQ(r.outcome, Outcome::Submitted);
    EXPECT_EQ(r.jobId, QStringLiteral("42"));
    // One argument per line: the name with its blank stays a single argument, and without a server
    // there is no -h.
    EXPECT_EQ(recorded("args"), QByteArray("-n\n-d\nBob Smith@912\n") + QFile::encodeName(document) + "\n");
    EXPECT_EQ(recorded("doc"), QByteArray("To: Bob\r\n\r\nDisk full\r\n"));
    EXPECT_EQ(recorded("mode"), QByteArray("600\n"));

    twpdial::SendfaxService().submit(job(QStringLiteral("faxhost")));
    // Compares the beginning only, as the document's path still follows the host.
    EXPECT_TRUE(recorded("args").startsWith("-n\n-d\nBob Smith@912\n-h\nfaxhost\n"));
}

TEST_F(SendfaxServiceTest, SubmissionsThatFail)
{
    struct Case {
        const char* name;
        const char* answer;
        const char* detail;
    };
    // The exit status outweighs a printed id, and an id is needed even when the client ends well.
    // In the last case exec turns the shell into the sleep, so stopping the child leaves no
    // process behind.
    const std::vector<Case> cases{
        {"refused although an id was printed", "echo 'request id is 7'; echo 'sendfax: no modem' >&2; exit 1",
         "sendfax: no modem"},
        {"ended well without an id", "echo 'queued'; exit 0", "queued"},
        {"hangs: stopped after the time-out", "exec sleep 30", "The fax client did not finish in time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn(c.answer);
        // 1500 ms is far below the 30 seconds of sleep, so the hanging case ends by the time-out.
        const auto r = twpdial::SendfaxService(QStringLiteral("sendfax"), 1500).submit(job());
        EXPECT_EQ(r.outcome, Outcome::Refused);
        EXPECT_TRUE(r.jobId.isEmpty());
        EXPECT_EQ(r.detail, QString::fromLatin1(c.detail));
    }
}

TEST_F(SendfaxServiceTest, NoClientOnPathIsNotInstalled)
{
    qputenv("PATH", QFile::encodeName(bin));
    const auto r = twpdial::SendfaxService().submit(job());
    EXPECT_EQ(r.outcome, Outcome::NotInstalled);
}

TEST(SendfaxJobId, FromTheClientsOutput)
{
    // The id stops at the blank, and it may stand on a later line; with no number after the phrase
    // the result is empty.
    EXPECT_EQ(twpdial::sendfax_job_id("request id is 42 (group id 42) for host x (1 file)\n"), QStringLiteral("42"));
    EXPECT_EQ(twpdial::sendfax_job_id("warning\nrequest id is 7\n"), QStringLiteral("7"));
    EXPECT_TRUE(twpdial::sendfax_job_id("request id is \n").isEmpty());
    EXPECT_TRUE(twpdial::sendfax_job_id("").isEmpty());
}

}  // namespace
}  // namespace faxtest
