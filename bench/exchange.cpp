// A text exchange file of 10,000 recipients imported into a new global database, beside Debian's
// sqlite3 inserting the same rows into another new database in one transaction, in the same run:
// the import's cost over the bare inserts (parsing, the whole-file check, the carrier and name
// look-ups). Goal: at most 1.5 times the bare inserts.
#include "bench/support/goals.h"
#include "platform/db/database.h"
#include "twp/exchange/text_import.h"
#include "tests/support/lib/system_tools.h"
#include "twp/schema/create_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

// Generates one set of recipients in two forms, an exchange file on disk and an SQL script in
// memory, and prepares two databases alike before any clock starts. The import and then the
// sqlite3 process are timed one after the other, each on its own database. Their times are
// compared only once both sides have passed the check on their results.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number makes atoi return 0, which the lower bound turns into a run of one
    // recipient.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    QTemporaryDir dir;
    const QString file = dir.filePath("recip.txt");
    QByteArray text =
        "\"Version\",\"Name\",\"FullName\",\"Id\",\"Carrier\",\"MaxChars\",\"Alpha\",\"OnCall\",\"AdHoc\","
        "\"DropControl\",\"Group\",\"SendSubject\",\"RemoveFrom\",\"Extra1\",\"Extra2\",\"Priority\"\r\n";
    QByteArray sql = "BEGIN;\n";
    // Both forms must carry the same values, so a change to one needs the same change in the
    // other: #TRUE# in the text is -1 in the SQL. For i = 7 both give user7, id 5557 and desk 7.
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "\"500\",\"user" + n + "\",\"User number " + n + "\",\"555" + n
            + "\",\"Metro\",80,#TRUE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#TRUE#,#FALSE#,\"desk " + n + "\",\"\",100\r\n";
        sql +=
            "INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, tw_on_call, "
            "tw_ad_hoc, tw_drop_control, tw_group, tw_SendSubject, tw_remove_from, tw_extra1, tw_extra2, tw_priority) "
            "VALUES ('user"
            + n + "', 'User number " + n + "', '555" + n + "', 'Metro', 80, -1, 0, 0, 0, 0, -1, 0, 'desk " + n
            + "', '', 100);\n";
    }
    sql += "COMMIT;\n";
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    f.close();

    const QString ours = dir.filePath("ours.mdb");
    const QString theirs = dir.filePath("theirs.mdb");
    for (const QString& p : {ours, theirs}) {
        schema::CreateNewGlobalDatabase(p);
        platform::db::Database::open(p)->execute(
            "insert into tw_carriers (tw_name, tw_dial_type) values ('Metro', 'tap')");
    }

    QElapsedTimer t;
    t.start();
    // Opening the database counts in the import's time, as process start and opening count in
    // sqlite3's.
    auto db = platform::db::Database::open(ours);
    const auto out = exchange::import_text(*db, exchange::Kind::Recipients, file, false);
    const double importMs = t.nsecsElapsed() / 1e6;

    QProcess p;
    t.restart();
    p.start(twtest::systemTool("sqlite3"), {"-batch", theirs});
    p.write(sql);
    // The end of input lets sqlite3 finish; without it the wait below would run its full ten
    // minutes.
    p.closeWriteChannel();
    p.waitForFinished(600000);
    const double cliMs = t.nsecsElapsed() / 1e6;

    std::printf("exchange: text import of %d recipients: %.1f ms (%s)\n", count, importMs, qPrintable(out.message));
    std::printf("exchange: sqlite3 inserting the same rows in one transaction: %.1f ms (exit %d)\n", cliMs,
                p.exitCode());
    if (out.imported != count || p.exitCode() != 0) {
        std::printf("exchange: a side did not write every row\n");
        return 2;
    }
    constexpr double kGoal = 1.5;
    // The 0.0 only avoids a division by zero and would meet the goal, so the judgement tests cliMs
    // again. An import of 300 ms against 200 ms gives 1.50 and still passes.
    const double ratio = cliMs > 0 ? importMs / cliMs : 0.0;
    bench::judge(cliMs > 0 && ratio <= kGoal, "exchange: ratio %.2f (goal: at most %.1f)", ratio, kGoal);
    return bench::verdict("exchange");
}
