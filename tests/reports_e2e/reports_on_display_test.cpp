// The reports as a user makes them: the real main program on a private X display, its menus,
// options dialogs, printer dialog and preview driven by typed keys (menu access keys, Tab order,
// window titles). What the reports wrote is read independently: the report files byte by byte
// against records built here from the fixture rows, the PDFs with pdfinfo and pdftotext, the
// statistics against counts made by the sqlite3 program, the queued report with sqlite3 and the
// mail server that the real engine delivered it to. The user works in German regional settings
// (day.month.year, the decimal comma). Real processes on the real clock: every wait is a
// bounded poll.
#include "platform/db/database.h"
#include "platform/ipc/main_window_client.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/env_guard.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/peer_process.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/sqlite_cli.h"
#include "tests/support/lib/system_tools.h"
#include "tests/support/lib/x_display.h"
#include "twp/schema/create_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <csignal>
#include <functional>

#include <gtest/gtest.h>

namespace {

const QString kFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");
const QString kMain = QStringLiteral("Tidewell Pro");
const QString kPrint = QStringLiteral("Print");
const QString kFileSaved = QStringLiteral("File Saved\tThe file has been written");
const QString kPrinted = QStringLiteral("Report Printed\tThe report has been sent to the printer");
// The period every message report is given: typed into the pickers, shown in its titles.
const QString kRange = QStringLiteral("01.01.24 00:00:00 to 31.12.25 23:59:59");
const QDateTime kStart(QDate(2024, 1, 1), QTime(0, 0, 0), Qt::UTC);
const QDateTime kEnd(QDate(2025, 12, 31), QTime(23, 59, 59), Qt::UTC);

// The Reports menu's submenus, in their order.
enum Submenu { SentMessages = 0, ScheduledMessages = 1, Statistics = 2, Lists = 3 };

QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// A report text file's record of texts: each in double quotes, nothing inside doubled.
QString texts(const QStringList& values)
{
    QStringList quoted;
    for (const QString& v : values)
        quoted << QLatin1Char('"') + v + QLatin1Char('"');
    return quoted.join(QLatin1Char(','));
}
QString text(const QString& value) { return texts({value}); }
const QString kBlank = QStringLiteral("\"\"");

// The number texts of the statistics, worked out here on their own: two decimals with the German
// decimal comma; a point, at most 15 significant digits, no 0 before the point and a blank before
// a value that is not negative.
QString fixedText(double v)
{
    const double rounded = std::round(v * 100.0) / 100.0;
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}
QString signedText(double v)
{
    QString s = QString::number(v, 'g', 15);
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    return v < 0 ? s : QLatin1Char(' ') + s;
}

// Runs a tool to its end (bounded); its standard output.
QByteArray tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(twtest::systemTool(program), args);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// The figures of the statistics block as the sqlite3 program counts them over a set of rows.
struct Counted {
    qint64 total = 0;
    qint64 successful = 0;
    qint64 longest = 0;  // seconds; never below 0, where the count starts
    qint64 shortest = 0;  // seconds; 0 when nothing was counted
    qint64 sum = 0;
};

class ReportsOnDisplay : public ::testing::Test {
public:
    void SetUp() override
    {
        TWTEST_NEED_TOOLS("Xvfb", "sqlite3", "pdfinfo", "pdftotext");
        ASSERT_TRUE(x.isValid()) << x.error().toStdString();
        // The user's regional settings, which the programs started from here inherit.
        env.set("LC_ALL", "de_DE.UTF-8");
        env.set("TWP_RESOLV_CONF", folders.path(QStringLiteral("no-resolv.conf")).toLocal8Bit());
        globalFolder = folders.commonAppData() + kFolder;
        QDir().mkpath(globalFolder);
        QDir().mkpath(folders.userAppData() + kFolder);
        schema::CreateNewGlobalDatabase(dbPath());
        schema::CreateNewUserDatabase(folders.userAppData() + kFolder + QStringLiteral("twp.mdb"));
        db = platform::db::Database::open(dbPath());
        for (const char* t : {"tw_carriers", "tw_recipients", "tw_groups", "tw_messages"})
            db->execute(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        // The engine keeps the old history: its daily purge would take the fixture's messages.
        twtest::setSetting(*db, QStringLiteral("database"), QStringLiteral("purge_after"), 0);
        twtest::setSetting(*db, QStringLiteral("connector"), QStringLiteral("sender"), QStringLiteral("Desk"));
        twtest::setSetting(*db, QStringLiteral("connector"), QStringLiteral("sender_email"),
                           QStringLiteral("desk@example.org"));
        fillDirectoryAndHistory();
        // The main program starts the engine from its own folder.
        ASSERT_TRUE(twp.installEngine());
        twp.setDisplay(x.name());
    }

    void TearDown() override
    {
        twp.stop();
        twp.killEngines();
        db.reset();
    }

    // Three carriers; three recipients, an ad-hoc one and a group (members: one without a
    // recipient row); sent messages in and around the period (a quote and a comma, a line break,
    // a delivery before the request, a recipient no longer in the directory, days a year apart);
    // unsent messages due long after the test.
    void fillDirectoryAndHistory()
    {
        const auto carrier = [&](const QString& name, const QString& type, const QString& phone,
                                 const QString& settings, const QVariant& init, int maxchars, const QVariant& pass,
                                 int limit) {
            db->execute(
                QStringLiteral("insert into tw_carriers (tw_name, tw_dial_type, tw_phone_number, "
                               "tw_modem_settings, tw_init_string, tw_maxchars, tw_auth_pass, tw_message_limit, "
                               "tw_retries, tw_auth_type, tw_relay_mail, tw_priority) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, 1)"),
                {name, type, phone, settings, init, maxchars, pass, limit, false});
        };
        carrier(QStringLiteral("Mail"), QStringLiteral("eml"), QStringLiteral("mail.example.org"), QStringLiteral("25"),
                QString(), 500, QString(), 0);
        carrier(QStringLiteral("Pager"), QStringLiteral("tap"), QStringLiteral("5551234"), QStringLiteral("1200,e,7,1"),
                QStringLiteral("ATZ"), 80, QStringLiteral("s3cret"), 3);
        carrier(QStringLiteral("Tone"), QStringLiteral("tone-,,2"), QStringLiteral("5550000"),
                QStringLiteral("1200,n,8,1"), QVariant(), 20, QVariant(), 1);

        const auto recipient = [&](const QString& name, const QString& full, const QVariant& carrierName,
                                   const QVariant& id, bool alpha, int maxchars, bool drop, bool subject, bool adHoc,
                                   bool group, int priority) {
            db->execute(
                QStringLiteral("insert into tw_recipients (tw_name, tw_full_name, tw_carrier, tw_id, tw_alpha, "
                               "tw_maxchars, tw_drop_control, tw_SendSubject, tw_ad_hoc, tw_group, tw_on_call, "
                               "tw_remove_from, tw_priority) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {name, full, carrierName, id, alpha, maxchars, drop, subject, adHoc, group, group, false, priority});
        };
        recipient(QStringLiteral("ann"), QStringLiteral("Ann O'Neil"), QStringLiteral("Mail"),
                  QStringLiteral("ann@example.org"), true, 500, false, true, false, false, 3);
        recipient(QStringLiteral("bob"), QStringLiteral("Bob Smith"), QStringLiteral("Pager"), QStringLiteral("5551"),
                  false, 80, true, false, false, false, 5);
        // An ad-hoc recipient has no address of its own: it is typed at each send.
        recipient(QStringLiteral("cara"), QStringLiteral("Cara Diaz"), QStringLiteral("Mail"), QString(), true, 500,
                  false, false, true, false, 7);
        recipient(QStringLiteral("dan"), QStringLiteral("Dan Lee"), QStringLiteral("Mail"),
                  QStringLiteral("dan@example.org"), false, 500, false, false, false, false, 4);
        recipient(QStringLiteral("ops"), QStringLiteral("Ops Team"), QString(), QString(), false, 0, false, false,
                  false, true, 0);
        for (const char* member : {"ann", "ghost", "bob"})
            db->execute(QStringLiteral("insert into tw_groups (tw_group, tw_recipient) values ('ops', ?)"),
                        {QString::fromLatin1(member)});

        const auto message = [&](const QString& to, const QString& carrierName, const QString& pin, const QString& text,
                                 const QDateTime& requested, const QVariant& sent, bool error, int repeat,
                                 const QVariant& stop) {
            db->execute(
                QStringLiteral("insert into tw_messages (tw_recipient, tw_carrier, tw_pin, tw_message, "
                               "tw_date_time_requested, tw_date_time_sent, tw_sent, tw_error, tw_scheduled, "
                               "tw_repeat_interval, tw_repeat_stop, tw_retries, tw_last_try, tw_transaction, "
                               "tw_from, tw_priority) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 7, 'desk', 1)"),
                {to, carrierName, pin, text, requested, sent, sent.isValid(), error, sent.isValid(), repeat, stop,
                 requested});
        };
        message(QStringLiteral("ann"), QStringLiteral("Mail"), QStringLiteral("ann@example.org"),
                QStringLiteral("Disk \"full\", db1"), at(2024, 3, 5, 10), at(2024, 3, 5, 10, 0, 30), false, 0,
                QVariant());
        message(QStringLiteral("ann"), QStringLiteral("Mail"), QStringLiteral("ann@example.org"),
                QStringLiteral("Line one\r\nline two"), at(2024, 3, 5, 11), at(2024, 3, 5, 11, 2, 5), true, 0,
                QVariant());
        message(QStringLiteral("bob"), QStringLiteral("Pager"), QStringLiteral("5551"),
                QStringLiteral("Pump 3 stopped \u2013 caf\u00e9 \u2713"), at(2024, 3, 6, 8), at(2024, 3, 6, 7, 59),
                false, 1530, at(2024, 3, 10));
        message(QStringLiteral("gone"), QStringLiteral("Pager"), QStringLiteral("5559"), QStringLiteral("Old pager"),
                at(2024, 4, 1, 12), at(2024, 4, 1, 12, 0, 10), false, 0, QVariant());
        message(QStringLiteral("cara"), QStringLiteral("Mail"), QStringLiteral("cara@example.org"),
                QStringLiteral("Call back"), at(2025, 4, 1, 9), at(2025, 4, 1, 9, 1, 40), false, 0, QVariant());
        message(QStringLiteral("ann"), QStringLiteral("Mail"), QStringLiteral("ann@example.org"),
                QStringLiteral("Too early"), at(2023, 12, 31, 23, 59, 59), at(2024, 1, 1, 0, 0, 5), false, 0,
                QVariant());
        message(QStringLiteral("bob"), QStringLiteral("Pager"), QStringLiteral("5551"),
                QStringLiteral("Weekly test, \"all\""), at(2099, 1, 2, 8), QVariant(), false, 1530, at(2099, 2, 1));
        message(QStringLiteral("ops"), QString(), QString(), QStringLiteral("Shift change"), at(2099, 1, 1, 7, 30),
                QVariant(), false, 0, QVariant());
        message(QStringLiteral("ann"), QStringLiteral("Mail"), QStringLiteral("ann@example.org"),
                QStringLiteral("Backup\ttonight"), at(2099, 1, 3, 22), QVariant(), false, 60, at(2099, 1, 4));
    }

    QString dbPath() const { return globalFolder + QStringLiteral("twp.mdb"); }

    // Rows as the sqlite3 program prints them, columns joined by "|".
    QStringList sqlite(const QString& sql) { return twtest::sqliteRows(dbPath(), sql); }

    // The statistics figures of the sent messages of the period that pass `where`.
    Counted count(const QString& where)
    {
        const QStringList row = sqlite(
            QStringLiteral(
                "select count(*), coalesce(sum(tw_error = 0), 0), coalesce(max(max(d), 0), 0), coalesce(min(d), 0), "
                "coalesce(sum(d), 0) from (select tw_error, strftime('%s', tw_date_time_sent) - "
                "strftime('%s', tw_date_time_requested) as d from tw_messages where tw_sent <> 0 and "
                "tw_date_time_requested between '2024-01-01 00:00:00' and '2025-12-31 23:59:59' and (")
            + where + QStringLiteral("))"));
        Counted c;
        if (row.size() != 1)
            return c;
        const QStringList f = row.first().split(u'|');
        if (f.size() != 5)
            return c;
        c.total = f[0].toLongLong();
        c.successful = f[1].toLongLong();
        c.longest = f[2].toLongLong();
        c.shortest = f[3].toLongLong();
        c.sum = f[4].toLongLong();
        return c;
    }

    // The statistics block's records for those figures over the typed period.
    static QStringList statisticsBlock(const Counted& c, bool allMessages, const QString& totalLabel)
    {
        // Calendar differences, as on a wall calendar: no clock change in between counts.
        const qint64 days = std::max<qint64>(1, kStart.date().daysTo(kEnd.date()));
        const qint64 seconds = std::max<qint64>(1, kStart.secsTo(kEnd));
        const qint64 hours = std::max<qint64>(1, kStart.secsTo(kEnd) / 3600);
        const qint64 minutes = std::max<qint64>(1, kStart.secsTo(kEnd) / 60);
        const auto minSec = [](qint64 t) {
            const qint64 m = t / 60;  // toward zero
            return signedText(double(m)) + QStringLiteral("(min) ") + signedText(double(t - 60 * m))
                + QStringLiteral("(sec)");
        };
        QStringList r{text(QStringLiteral("Throughput")),
                      texts({QStringLiteral("Messages per day:"), fixedText(double(c.total) / double(days))}),
                      texts({QStringLiteral("Messages per hour:"), fixedText(double(c.total) / double(hours))}),
                      texts({QStringLiteral("Messages per minute:"), fixedText(double(c.total) / double(minutes))}),
                      texts({QStringLiteral("Messages per second:"), fixedText(double(c.total) / double(seconds))}),
                      kBlank,
                      text(QStringLiteral("Timing")),
                      texts({QStringLiteral("Longest Delivery Time:"), minSec(c.longest)}),
                      texts({QStringLiteral("Shortest Delivery Time:"), minSec(c.shortest)})};
        if (c.total > 0) {
            const double average = double(c.sum) / double(c.total);
            const double m = std::floor(average / 60.0);
            r << texts({QStringLiteral("Average Delivery Time:"),
                        signedText(m) + QStringLiteral("(min) ") + signedText(std::floor(average - 60.0 * m))
                            + QStringLiteral("(sec)")});
        } else {
            r << text(QStringLiteral("Average Delliver Time: 0(min) 0(sec)"));
        }
        r << kBlank << text(QStringLiteral("Delivery Results")) << texts({totalLabel, signedText(double(c.total))});
        if (allMessages) {
            r << texts({QStringLiteral("Successful:"), signedText(double(c.successful))})
              << texts({QStringLiteral("Failed:"), signedText(double(c.total - c.successful))});
            if (c.total > 0)
                r << texts({QStringLiteral("Failure Rate:"),
                            signedText(double(c.total - c.successful) / double(c.total) * 100.0) + QLatin1Char('%')});
            else
                r << texts({QStringLiteral("Failure Rate:"), QStringLiteral("0")});
        }
        return r;
    }

    // Screenshot of the whole display for a person to look at when a step failed: the path.
    QString shot(const QString& name)
    {
        const QString import = twtest::systemTool(QStringLiteral("import"));
        if (import.isEmpty())
            return QStringLiteral("(no screenshot: ImageMagick's import is not installed)");
        QString dir = qEnvironmentVariable("TWP_SHOT_DIR");
        if (dir.isEmpty())
            dir = QDir::tempPath();
        const QString file =
            QStringLiteral("%1/reports_e2e-%2-%3.png").arg(dir).arg(QCoreApplication::applicationPid()).arg(name);
        QProcess p;
        p.start(import,
                {QStringLiteral("-display"), x.name(), QStringLiteral("-window"), QStringLiteral("root"), file});
        p.waitForFinished(20000);
        return QStringLiteral("screenshot ") + file;
    }
    std::string state(const QString& name)
    {
        return QStringLiteral("focus on \"%1\"; windows %2; prompts:\n%3\n%4")
            .arg(x.focusTitle(), x.titles().join(QStringLiteral(", ")), twp.prompts().join(u'\n'), shot(name))
            .toStdString();
    }

    void startTwp()
    {
        twp.start(QStringLiteral("twp"));
        ASSERT_TRUE(twtest::waitFor([&] { return x.hasWindow(kMain) || twp.process().state() == QProcess::NotRunning; },
                                    60000));
        ASSERT_TRUE(x.hasWindow(kMain)) << twp.prompts().join(u'\n').toStdString();
        ASSERT_TRUE(twtest::waitFor([&] { return platform::ipc::mainWindowExists(); }, 30000));
    }
    // Waits until the window of that title holds the keyboard focus (a modal window takes it when
    // it opens).
    void focused(const QString& title)
    {
        ASSERT_TRUE(twtest::waitFor([&] { return x.focusTitle() == title; }, 30000))
            << title.toStdString() << " not focused; " << state(QStringLiteral("focus"));
    }
    // No window manager gives the focus back to the window below one that closed: the test does,
    // as the user's click on it would.
    void refocus(const QString& title)
    {
        ASSERT_TRUE(x.focus(title)) << title.toStdString() << " not shown; " << state(QStringLiteral("refocus"));
        focused(title);
    }
    void closed(const QString& title)
    {
        ASSERT_TRUE(twtest::waitFor([&] { return !x.hasWindow(title); }, 30000))
            << title.toStdString() << " still open; " << state(QStringLiteral("closed"));
    }
    // Reports, one of its submenus, then the item by its access key; waits for the options dialog.
    // The Reports menu shares its access key with Recipients: it is reached from Help, its
    // neighbour.
    void reportItem(Submenu sub, const char* itemKey, const QString& dialog)
    {
        ASSERT_TRUE(x.focus(kMain));
        ASSERT_TRUE(twtest::waitFor([&] { return x.focusTitle() == kMain; }, 30000)) << state(QStringLiteral("main"));
        const int shown = x.viewableWindows();
        x.key(QStringLiteral("h"), {QStringLiteral("Alt_L")});
        ASSERT_TRUE(twtest::waitFor([&] { return x.viewableWindows() > shown; }, 30000))
            << state(QStringLiteral("help"));
        x.key(QStringLiteral("Left"));
        for (int i = 0; i < int(sub); ++i)
            x.key(QStringLiteral("Down"));
        x.key(QStringLiteral("Right"));
        x.key(QString::fromLatin1(itemKey));
        focused(dialog);
    }
    void keys(const QString& name, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            x.key(name);
    }
    void tab(int times = 1) { keys(QStringLiteral("Tab"), times); }
    // From the first part of the start date: the period of kRange, typed digit by digit (each part
    // of a picker moves on to the next when full); ends on the control after the end time.
    void typePeriod()
    {
        for (const char* digits : {"010124", "000000", "311225", "235959"}) {
            x.type(QString::fromLatin1(digits));
            tab();
        }
    }
    // Waits for the prompt log to hold `count` lines ("title<TAB>text").
    QStringList prompts(int count)
    {
        EXPECT_TRUE(twtest::waitFor([&] { return twp.prompts().size() >= count; }, 60000))
            << state(QStringLiteral("prompts"));
        return twp.prompts();
    }
    // From "Print report": "Write report to file", the path typed into its box, Apply.
    void saveTo(const QString& path)
    {
        x.key(QStringLiteral("Down"));
        tab();
        x.key(QStringLiteral("a"), {QStringLiteral("Control_L")});
        x.type(path);
        x.key(QStringLiteral("Return"));
    }
    // In the printer dialog: "Print to File (PDF)" (the last printer of the list), the output
    // file typed into its box, Print.
    void printToPdf(const QString& path)
    {
        focused(kPrint);
        x.key(QStringLiteral("n"), {QStringLiteral("Alt_L")});
        x.key(QStringLiteral("End"));
        x.key(QStringLiteral("f"), {QStringLiteral("Alt_L")});
        x.key(QStringLiteral("a"), {QStringLiteral("Control_L")});
        x.type(path);
        // The box offers completions from the folders typed into it; under load their list may
        // still be open and take the first Return (closing it). The printer dialog closes at
        // once when Print is taken, so it is pressed again only while the dialog stands.
        for (int attempt = 0; attempt < 3 && x.hasWindow(kPrint); ++attempt) {
            x.key(QStringLiteral("Return"));
            twtest::waitFor([&] { return !x.hasWindow(kPrint); }, 15000);
        }
        ASSERT_FALSE(x.hasWindow(kPrint)) << state(QStringLiteral("print"));
    }
    static QString pdfText(const QString& path, int page)
    {
        return QString::fromUtf8(tool(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                       QString::number(page), QStringLiteral("-layout"), path, QStringLiteral("-")}))
            .simplified();
    }
    static int pdfPages(const QString& path)
    {
        for (const QString& line : QString::fromUtf8(tool(QStringLiteral("pdfinfo"), {path})).split(u'\n'))
            if (line.startsWith(QLatin1String("Pages:")))
                return line.mid(6).trimmed().toInt();
        return -1;
    }

    twtest::XDisplay x;
    twtest::TempFolders folders;
    twtest::EnvGuard env;
    QString globalFolder;
    std::unique_ptr<platform::db::Database> db;
    twtest::ProgramRun twp{folders};
};

// A report whose title ends in the time it was made.
const QString kNow = QStringLiteral("%now%");

struct FileCase {
    const char* name;
    Submenu sub;
    const char* itemKey;
    QString dialog;
    // From the dialog as it opens to its "Print report" option: picks and options, by keys.
    std::function<void(ReportsOnDisplay&)> options;
    // The records; a title ending in kNow ends in the time the report was made.
    std::function<QStringList(ReportsOnDisplay&)> records;
};

// Text in the Western Windows code page, for the few characters beyond ASCII the fixture uses; a
// character the code page lacks becomes "?".
QByteArray westernBytes(const QString& s)
{
    QByteArray out;
    for (const QChar c : s) {
        if (c.unicode() < 0x80)
            out += char(c.unicode());
        else if (c == QChar(0xe9))
            out += char(0xe9);
        else if (c == QChar(0x2013))
            out += char(0x96);
        else
            out += '?';
    }
    return out;
}

// The file as bytes: every record a line ending in CR LF. The time of a kNow title, made between
// `from` and `to`, is taken from the file when it is one of those seconds.
QByteArray expectedFile(QStringList records, const QByteArray& actual, const QDateTime& from, const QDateTime& to)
{
    for (QString& r : records) {
        if (!r.contains(kNow))
            continue;
        const QString prefix = r.left(r.indexOf(kNow));
        const QString line = QString::fromLatin1(actual.left(actual.indexOf("\r\n")));
        for (QDateTime t = from.addSecs(-1); t <= to.addSecs(1); t = t.addSecs(1)) {
            const QString made = t.toString(QStringLiteral("dd.MM.yy HH:mm:ss"));
            if (line == prefix + made + QLatin1Char('"'))
                r.replace(kNow, made);
        }
    }
    return westernBytes(records.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

TEST_F(ReportsOnDisplay, EachReportOpensFromItsMenuItemAndWritesItsRecords)
{
    const QString title = QStringLiteral("Sent Message Report - By Recipient - ");
    const std::vector<FileCase> cases = {
        {"sent by recipient, details, zero values", SentMessages, "r", QStringLiteral("Sent Messages"),
         [](ReportsOnDisplay& t) {
             t.tab();  // from the pick list, "(ALL)" picked
             t.typePeriod();
             t.keys(QStringLiteral("Right"));  // Details
             t.tab(4);  // filter, Print report, Preview, Zero Values
             t.keys(QStringLiteral("space"));
             t.x.key(QStringLiteral("Tab"), {QStringLiteral("Shift_L")});
             t.x.key(QStringLiteral("Tab"), {QStringLiteral("Shift_L")});
         },
         [title](ReportsOnDisplay&) {
             return QStringList{
                 text(title + kRange),
                 kBlank,
                 text(QStringLiteral("Report for recipients: all recipients")),
                 kBlank,
                 texts({"Recipient", "Requested", "Sent", "Status", "Message", "Repeat Days", "Repeat Hours",
                        "Repeat Minutes", "Repeat Stop"}),
                 kBlank,
                 texts({"Ann O'Neil ann@example.org", "05.03.24 10:00:00", "05.03.24 10:00:30", "Successful",
                        "Disk \"full\", db1", " 0", " 0", " 0"})
                     + QStringLiteral(",#NULL#"),
                 texts({"Ann O'Neil ann@example.org", "05.03.24 11:00:00", "05.03.24 11:02:05", "Failed",
                        "Line one  line two", " 0", " 0", " 0"})
                     + QStringLiteral(",#NULL#"),
                 kBlank,
                 texts({"Bob Smith 5551", "06.03.24 08:00:00", "06.03.24 07:59:00", "Successful",
                        "Pump 3 stopped \u2013 caf\u00e9 \u2713", " 1", " 1", " 30", "10.03.24"}),
                 kBlank,
                 texts({"Cara Diaz cara@example.org", "01.04.25 09:00:00", "01.04.25 09:01:40", "Successful",
                        "Call back", " 0", " 0", " 0"})
                     + QStringLiteral(",#NULL#"),
                 kBlank,
                 kBlank,  // Dan Lee and the group, without messages, kept by Zero Values
                 kBlank,
             };
         }},
        {"sent by date/time, totals only: days a year apart are two days", SentMessages, "d",
         QStringLiteral("Sent Messages"),
         [](ReportsOnDisplay& t) {
             t.typePeriod();
             t.keys(QStringLiteral("Right"), 2);  // Totals Only
             t.tab(2);
         },
         [](ReportsOnDisplay&) {
             return QStringList{text(QStringLiteral("Sent Message Report - By Date/Time - ") + kRange),
                                kBlank,
                                text(QStringLiteral("05.03.24")),
                                text(QStringLiteral("Total: 2")),
                                text(QStringLiteral("06.03.24")),
                                text(QStringLiteral("Total: 1")),
                                text(QStringLiteral("01.04.24")),
                                text(QStringLiteral("Total: 1")),
                                text(QStringLiteral("01.04.25")),
                                text(QStringLiteral("Total: 1")),
                                text(QStringLiteral("Total Messages: 5"))};
         }},
        {"sent by carrier, summary", SentMessages, "c", QStringLiteral("Sent Messages"),
         [](ReportsOnDisplay& t) {
             t.tab();
             t.typePeriod();
             t.tab(2);
         },
         [](ReportsOnDisplay&) {
             return QStringList{
                 text(QStringLiteral("Sent Message Report - By Carrier - ") + kRange),
                 kBlank,
                 text(QStringLiteral("Report for carriers: all carriers")),
                 kBlank,
                 texts({"Carrier", "Sent", "Recipient", "Status", "Message"}),
                 kBlank,
                 texts({"Mail", "05.03.24 10:00:30", "Ann O'Neil ann@example.org", "Successful", "Disk \"full\", db1"}),
                 texts({"Mail", "05.03.24 11:02:05", "Ann O'Neil ann@example.org", "Failed", "Line one  line two"}),
                 texts({"Mail", "01.04.25 09:01:40", "Cara Diaz cara@example.org", "Successful", "Call back"}),
                 kBlank,
                 texts({"Pager", "06.03.24 07:59:00", "Bob Smith 5551", "Successful",
                        "Pump 3 stopped \u2013 caf\u00e9 \u2713"}),
                 texts({"Pager", "01.04.24 12:00:10", "gone 5559", "Successful", "Old pager"}),
                 kBlank};
         }},
        {"scheduled by recipient", ScheduledMessages, "r", QStringLiteral("Scheduled Messages"),
         [](ReportsOnDisplay& t) { t.tab(); },
         [](ReportsOnDisplay&) {
             return QStringList{
                 text(QStringLiteral("Scheduled Message Report - By Recipient - ") + kNow),
                 kBlank,
                 text(QStringLiteral("Report for recipients: all recipients")),
                 kBlank,
                 texts({"Recipient", "Message", "Requested", "Repeat Days", "Repeat Hours", "Repeat Minutes",
                        "Repeat Stop"}),
                 kBlank,
                 texts({"Ann O'Neil ann@example.org", "Backup tonight", "03.01.99 22:00:00", " 0", " 1", " 0",
                        "04.01.99"}),
                 kBlank,
                 texts({"Bob Smith 5551", "Weekly test, \"all\"", "02.01.99 08:00:00", " 1", " 1", " 30", "01.02.99"}),
                 kBlank,
                 texts({"Ops Team ", "Shift change", "01.01.99 07:30:00", " 0", " 0", " 0"})
                     + QStringLiteral(",#NULL#"),
                 kBlank};
         }},
        {"scheduled by date/time", ScheduledMessages, "d", QStringLiteral("Scheduled Messages"),
         [](ReportsOnDisplay&) {},
         [](ReportsOnDisplay&) {
             return QStringList{
                 text(QStringLiteral("Scheduled Message Report - By Date/Time - ") + kNow),
                 kBlank,
                 texts({"Recipient", "Message", "Requested", "Repeat Days", "Repeat Hours", "Repeat Minutes",
                        "Repeat Stop"}),
                 kBlank,
                 texts({"Ops Team ", "Shift change", "01.01.99 07:30:00", " 0", " 0", " 0"})
                     + QStringLiteral(",#NULL#"),
                 texts({"Bob Smith 5551", "Weekly test, \"all\"", "02.01.99 08:00:00", " 1", " 1", " 30", "01.02.99"}),
                 texts({"Ann O'Neil ann@example.org", "Backup tonight", "03.01.99 22:00:00", " 0", " 1", " 0",
                        "04.01.99"})};
         }},
        {"scheduled by carrier", ScheduledMessages, "c", QStringLiteral("Scheduled Messages"),
         [](ReportsOnDisplay& t) { t.tab(); },
         [](ReportsOnDisplay&) {
             return QStringList{text(QStringLiteral("Scheduled Message Report - By Carrier - ") + kNow),
                                kBlank,
                                text(QStringLiteral("Report for carriers: all carriers")),
                                kBlank,
                                texts({"Carrier", "Recipient", "Message", "Requested", "Repeat Days", "Repeat Hours",
                                       "Repeat Minutes", "Repeat Stop"}),
                                kBlank,
                                texts({"Mail", "Ann O'Neil ann@example.org", "Backup tonight", "03.01.99 22:00:00",
                                       " 0", " 1", " 0", "04.01.99"}),
                                kBlank,
                                texts({"Pager", "Bob Smith 5551", "Weekly test, \"all\"", "02.01.99 08:00:00", " 1",
                                       " 1", " 30", "01.02.99"}),
                                kBlank};
         }},
        {"statistics by recipient, two picked", Statistics, "r", QStringLiteral("Statistics"),
         [](ReportsOnDisplay& t) {
             t.keys(QStringLiteral("space"));  // "(ALL)" off
             t.keys(QStringLiteral("Down"));
             t.keys(QStringLiteral("space"));  // Ann O'Neil
             t.keys(QStringLiteral("Down"), 2);
             t.keys(QStringLiteral("space"));  // (A)Cara Diaz
             t.tab();
             t.typePeriod();
             t.tab();
         },
         [](ReportsOnDisplay& t) {
             return QStringList{text(QStringLiteral("Recipient Statistics Report - ") + kRange), kBlank,
                                text(QStringLiteral("Report for recipients: Ann O'Neil, (A)Cara Diaz")), kBlank}
             + statisticsBlock(t.count(QStringLiteral("tw_recipient in ('ann', 'cara')")), true,
                               QStringLiteral("Total messages:"));
         }},
        {"statistics by date/time", Statistics, "d", QStringLiteral("Statistics"),
         [](ReportsOnDisplay& t) {
             t.typePeriod();
             t.tab();
         },
         [](ReportsOnDisplay& t) {
             return QStringList{text(QStringLiteral("Statistics Report - ") + kRange), kBlank}
             + statisticsBlock(t.count(QStringLiteral("1")), true, QStringLiteral("Total messages:"));
         }},
        {"statistics by carrier, bad messages", Statistics, "c", QStringLiteral("Statistics"),
         [](ReportsOnDisplay& t) {
             t.tab();
             t.typePeriod();
             t.keys(QStringLiteral("Right"), 2);  // Bad Msgs
             t.tab();
         },
         [](ReportsOnDisplay& t) {
             return QStringList{text(QStringLiteral("Carrier Statistics Report - ") + kRange), kBlank,
                                text(QStringLiteral("Report for carriers: all carriers")), kBlank}
             + statisticsBlock(t.count(QStringLiteral("tw_carrier in ('Mail', 'Pager', 'Tone') and tw_error <> 0")),
                               false, QStringLiteral("Total messages"));
         }},
        {"recipient list, details", Lists, "r", QStringLiteral("Recipient List"),
         [](ReportsOnDisplay& t) {
             t.tab();
             t.keys(QStringLiteral("Right"));  // Details
             t.tab();
         },
         [](ReportsOnDisplay&) {
             return QStringList{
                 text(QStringLiteral("Recipient List - ") + kNow),
                 kBlank,
                 texts({"Full Name", "Short Name", "Carrier", "ID", "Alpha", "Max Chars", "Drop NonPrint",
                        "Send Subject"}),
                 texts({"Ann O'Neil", "ann", "Mail", "ann@example.org", "True", " 500", "False", "True"}),
                 texts({"Bob Smith", "bob", "Pager", "5551", "False", " 80", "True", "False"}),
                 texts({"Cara Diaz", "cara", "Mail", "", "True", " 500", "False", "False"}),
                 texts({"Dan Lee", "dan", "Mail", "dan@example.org", "False", " 500", "False", "False"})};
         }},
        {"group list, summary with members", Lists, "g", QStringLiteral("Group List"),
         [](ReportsOnDisplay& t) { t.tab(2); },
         [](ReportsOnDisplay&) {
             return QStringList{text(QStringLiteral("Group List - ") + kNow),
                                kBlank,
                                texts({"Description", "Short Name"}),
                                texts({"Ops Team", "ops"}),
                                texts({"Member:", "Ann O'Neil"}),
                                texts({"Member:", "Bob Smith"})};
         }},
        {"carrier list, details with recipients", Lists, "c", QStringLiteral("Carrier List"),
         [](ReportsOnDisplay& t) {
             t.tab();
             t.keys(QStringLiteral("Right"));
             t.tab();
         },
         [](ReportsOnDisplay&) {
             return QStringList{text(QStringLiteral("Carrier List - ") + kNow), kBlank,
                                texts({"Name", "Type", "Phone/Addr", "Settings/Port", "Init String", "Max Chars",
                                       "Password", "Message Limit"}),
                                texts({"Mail", "SMTP", "mail.example.org", "25", "", " 500", "", " 0"}),
                                texts({"Ann O'Neil", "ann"}), texts({"Cara Diaz", "cara"}), texts({"Dan Lee", "dan"}),
                                texts({"Pager", "TAP", "5551234", "1200,e,7,1", "ATZ", " 80", "********", " 3"}),
                                texts({"Bob Smith", "bob"}),
                                // A carrier's log-in password is never printed: only that one is set.
                                texts({"Tone", "TONE", "5550000", ",,2"}) + QStringLiteral(",#NULL#,")
                                    + texts({" 20", "", " 1"})};
         }},
    };

    ASSERT_NO_FATAL_FAILURE(startTwp());
    int shown = 0;
    int n = 0;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folders.path(QStringLiteral("report%1.txt").arg(++n));
        ASSERT_NO_FATAL_FAILURE(reportItem(c.sub, c.itemKey, c.dialog));
        c.options(*this);
        const QDateTime from = QDateTime::currentDateTime();
        saveTo(path);
        ASSERT_EQ(prompts(shown + 1).mid(shown), QStringList{kFileSaved}) << state(QStringLiteral("saved"));
        ++shown;
        const QDateTime to = QDateTime::currentDateTime();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray actual = f.readAll();
        EXPECT_EQ(QString::fromLatin1(actual), QString::fromLatin1(expectedFile(c.records(*this), actual, from, to)));
        // The dialog stays open after its output; Escape closes it.
        focused(c.dialog);
        x.key(QStringLiteral("Escape"));
        ASSERT_NO_FATAL_FAILURE(closed(c.dialog));
    }
}

TEST_F(ReportsOnDisplay, PrintedThroughThePrinterDialogToAPdfAndPreviewed)
{
    // A folder of their own: the file box of the printer dialog completes names from the folder
    // typed into it, and no other name there begins like theirs.
    ASSERT_TRUE(QDir().mkpath(folders.path(QStringLiteral("pdf"))));
    const QString sentPdf = folders.path(QStringLiteral("pdf/sent.pdf"));
    const QString listPdf = folders.path(QStringLiteral("pdf/carriers.pdf"));
    const QString previewPdf = folders.path(QStringLiteral("pdf/preview.pdf"));
    ASSERT_NO_FATAL_FAILURE(startTwp());

    // The sent report by recipient without preview, a new page after every recipient.
    ASSERT_NO_FATAL_FAILURE(reportItem(SentMessages, "r", QStringLiteral("Sent Messages")));
    tab();
    typePeriod();
    tab(3);  // filter, Print report, Preview
    keys(QStringLiteral("space"));
    tab(2);  // Zero Values, Page Breaks
    keys(QStringLiteral("space"));
    x.key(QStringLiteral("Return"));
    ASSERT_NO_FATAL_FAILURE(printToPdf(sentPdf));
    ASSERT_EQ(prompts(1), QStringList{kPrinted});
    ASSERT_NO_FATAL_FAILURE(refocus(QStringLiteral("Sent Messages")));
    // Its pages: one per recipient with messages; the group without any adds none; the report's
    // total follows the last break.
    ASSERT_EQ(pdfPages(sentPdf), 4);
    const QStringList heading{QStringLiteral("Sent Message Report - By Recipient - ") + kRange,
                              QStringLiteral("Report for recipients: all recipients"), QStringLiteral("Sent"),
                              QStringLiteral("Status"), QStringLiteral("Message")};
    const std::vector<QStringList> pages{
        {QStringLiteral("Ann O'Neil ann@example.org"), QStringLiteral("05.03.24 10:00:30"),
         QStringLiteral("Successful"), QStringLiteral("Disk \"full\", db1"), QStringLiteral("05.03.24 11:02:05"),
         QStringLiteral("Failed"), QStringLiteral("Ann O'Neil Total: 2")},
        {QStringLiteral("Bob Smith 5551"), QStringLiteral("06.03.24 07:59:00"),
         QStringLiteral("Pump 3 stopped \u2013 caf\u00e9 \u2713"), QStringLiteral("Bob Smith Total: 1")},
        {QStringLiteral("Cara Diaz cara@example.org"), QStringLiteral("01.04.25 09:01:40"), QStringLiteral("Call back"),
         QStringLiteral("Cara Diaz Total: 1")},
        {QStringLiteral("Total Messages: 4")}};
    for (int p = 0; p < int(pages.size()); ++p) {
        SCOPED_TRACE(p + 1);
        const QString page = pdfText(sentPdf, p + 1);
        for (const QString& t : heading + pages[size_t(p)])
            EXPECT_TRUE(page.contains(t)) << t.toStdString() << " not in:\n" << page.toStdString();
        for (const char* other : {"Ann O'Neil", "Bob Smith", "Cara Diaz", "Total Messages"}) {
            if (!pages[size_t(p)].join(u' ').contains(QString::fromUtf8(other))) {
                EXPECT_FALSE(page.contains(QString::fromUtf8(other))) << other << " on page " << p + 1;
            }
        }
    }

    // With Preview the printer dialog comes first, then the report window, which prints nothing
    // by itself; closing it leaves the options dialog ready for another Apply.
    x.key(QStringLiteral("Tab"), {QStringLiteral("Shift_L")});
    x.key(QStringLiteral("Tab"), {QStringLiteral("Shift_L")});
    keys(QStringLiteral("space"));  // Preview
    x.key(QStringLiteral("Return"));
    ASSERT_NO_FATAL_FAILURE(printToPdf(previewPdf));
    focused(QStringLiteral("Print Preview"));
    EXPECT_FALSE(QFile::exists(previewPdf));
    x.key(QStringLiteral("Escape"));
    ASSERT_NO_FATAL_FAILURE(closed(QStringLiteral("Print Preview")));
    ASSERT_NO_FATAL_FAILURE(refocus(QStringLiteral("Sent Messages")));
    x.key(QStringLiteral("Return"));
    // Cancel in the printer dialog: nothing is printed and nothing said.
    focused(kPrint);
    x.key(QStringLiteral("Escape"));
    ASSERT_NO_FATAL_FAILURE(closed(kPrint));
    ASSERT_NO_FATAL_FAILURE(refocus(QStringLiteral("Sent Messages")));
    x.key(QStringLiteral("Escape"));
    ASSERT_NO_FATAL_FAILURE(closed(QStringLiteral("Sent Messages")));

    // A directory list from its own dialog, printed the same way.
    ASSERT_NO_FATAL_FAILURE(reportItem(Lists, "c", QStringLiteral("Carrier List")));
    tab(2);  // Summary, Print report
    tab();
    keys(QStringLiteral("space"));  // Preview
    x.key(QStringLiteral("Return"));
    ASSERT_NO_FATAL_FAILURE(printToPdf(listPdf));
    EXPECT_EQ(prompts(2), QStringList({kPrinted, kPrinted}));
    ASSERT_EQ(pdfPages(listPdf), 1);
    const QString page = pdfText(listPdf, 1);
    for (const char* t : {"Carrier List - ", "Carrier", "Type:", "Phone/Addr:", "Settings/Port", "Mail", "SMTP",
                          "mail.example.org", "Full Name: Ann O'Neil", "Short Name :ann", "Full Name: Cara Diaz",
                          "Pager", "TAP", "5551234", "1200,e,7,1", "Full Name: Bob Smith", "Tone", "TONE", ",,2"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(t))) << t << " not in:\n" << page.toStdString();
    EXPECT_TRUE(x.hasWindow(QStringLiteral("Carrier List")));
}

TEST_F(ReportsOnDisplay, AReportSentAsAMessageIsQueuedPendingAndDeliveredByTheEngine)
{
    const QString record = folders.path(QStringLiteral("mail.jsonl"));
    twtest::PeerProcess mailServer;
    ASSERT_TRUE(mailServer.start(QStringLiteral("/usr/bin/python3"),
                                 {twtest::PeerProcess::script(QStringLiteral("smtp_peer.py")), QStringLiteral("--mode"),
                                  QStringLiteral("plain"), QStringLiteral("--record"), record}))
        << mailServer.problem().toStdString();
    db->execute(QStringLiteral("update tw_carriers set tw_modem_settings = ?, tw_relay_mail = ?, tw_relay_server = "
                               "'127.0.0.1' where tw_name = 'Mail'"),
                {QString::number(mailServer.port()), true});
    ASSERT_NO_FATAL_FAILURE(startTwp());

    ASSERT_NO_FATAL_FAILURE(reportItem(SentMessages, "r", QStringLiteral("Sent Messages")));
    tab();
    typePeriod();
    tab(2);  // filter, Print report
    keys(QStringLiteral("Down"), 2);  // Email/Fax report to recipient
    x.key(QStringLiteral("Return"));
    focused(QStringLiteral("Send Report"));
    // Send with nobody picked is refused; then two recipients reached by mail are picked.
    x.key(QStringLiteral("Return"));
    const QString noRecipient = QStringLiteral("No Recipient\tYou must select a recipient to send the message to.");
    ASSERT_EQ(prompts(1), QStringList{noRecipient});
    focused(QStringLiteral("Send Report"));
    keys(QStringLiteral("space"));  // Ann O'Neil
    keys(QStringLiteral("Down"), 2);  // past the ad-hoc recipient, whose address is typed at each send
    keys(QStringLiteral("space"));  // Dan Lee
    const QStringList uniqueBefore = sqlite(QStringLiteral("select tw_unique from tw_counters"));
    ASSERT_EQ(uniqueBefore.size(), 1);
    x.key(QStringLiteral("Return"));
    ASSERT_EQ(prompts(2),
              QStringList({noRecipient, QStringLiteral("Report Queued\tThe report has been queued to be sent")}));
    ASSERT_NO_FATAL_FAILURE(closed(QStringLiteral("Send Report")));
    ASSERT_NO_FATAL_FAILURE(refocus(QStringLiteral("Sent Messages")));

    // The report as text in fixed columns: the label column as wide as its longest label (the
    // ad-hoc recipient's carries the pin), the sent time and the status.
    const auto pad = [](const QString& s, int w) { return s.leftJustified(w, u' ', true) + QStringLiteral("  "); };
    const auto line = [&](const QString& label, const QString& sent, const QString& status, const QString& message) {
        return pad(label, 26) + pad(sent, 22) + pad(status, 10) + message + QStringLiteral("\r\n");
    };
    const QString report = QStringLiteral("Sent Message Report - By Recipient - ") + kRange
        + QStringLiteral("\r\n\r\nReport for recipients: all recipients\r\n\r\n") + pad(QStringLiteral("Recipient"), 26)
        + pad(QStringLiteral("Sent"), 22) + pad(QStringLiteral("Status"), 10) + QStringLiteral("Message\r\n\r\n")
        + line(QStringLiteral("Ann O'Neil"), QStringLiteral("05.03.24 10:00:30"), QStringLiteral("Successful"),
               QStringLiteral("Disk \"full\", db1"))
        + line(QStringLiteral("Ann O'Neil"), QStringLiteral("05.03.24 11:02:05"), QStringLiteral("Failed"),
               QStringLiteral("Line one  line two"))
        + QStringLiteral("\r\n")
        + line(QStringLiteral("Bob Smith"), QStringLiteral("06.03.24 07:59:00"), QStringLiteral("Successful"),
               QStringLiteral("Pump 3 stopped \u2013 caf\u00e9 \u2713"))
        + QStringLiteral("\r\n")
        + line(QStringLiteral("Cara Diaz cara@example.org"), QStringLiteral("01.04.25 09:01:40"),
               QStringLiteral("Successful"), QStringLiteral("Call back"))
        + QStringLiteral("\r\n");

    // One row per picked recipient, one transaction number (one drawn by the send: the engine may
    // draw later ones as it delivers), made pending at once with the recipient's carrier and address.
    const QStringList unique = sqlite(QStringLiteral("select tw_unique from tw_counters"));
    ASSERT_EQ(unique.size(), 1);
    const QStringList rows = sqlite(QStringLiteral(
        "select tw_recipient, tw_transaction, tw_scheduled <> 0, tw_carrier, tw_pin, tw_priority, hex(tw_message) "
        "from tw_messages where tw_message like 'Sent Message Report%' order by tw_recipient"));
    ASSERT_EQ(rows.size(), 2) << rows.join(u'\n').toStdString();
    const qint64 transaction = rows[0].section(u'|', 1, 1).toLongLong();
    EXPECT_GT(transaction, uniqueBefore.first().toLongLong());
    EXPECT_LE(transaction, unique.first().toLongLong());
    const QStringList expected{QStringLiteral("ann|%1|1|Mail|ann@example.org|3|").arg(transaction),
                               QStringLiteral("dan|%1|1|Mail|dan@example.org|4|").arg(transaction)};
    for (int i = 0; i < 2; ++i) {
        const QString row = rows[i];
        EXPECT_EQ(row.left(row.lastIndexOf(u'|') + 1), expected[i]);
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(row.mid(row.lastIndexOf(u'|') + 1).toLatin1())), report);
    }

    // The engine takes them as any message: both delivered to the mail server.
    EXPECT_TRUE(twtest::waitFor(
        [&] {
            return sqlite(
                       QStringLiteral("select count(*) from tw_messages where tw_message like 'Sent Message Report%' "
                                      "and tw_sent <> 0 and tw_error = 0"))
                == QStringList{QStringLiteral("2")};
        },
        90000))
        << sqlite(QStringLiteral("select tw_recipient, tw_scheduled, tw_sent, tw_error, tw_retries, tw_last_try, "
                                 "tw_carrier, tw_pin from tw_messages where tw_message like 'Sent Message Report%'"))
               .join(u'\n')
               .toStdString()
        << "\nengines running: " << twp.enginePids().size() << "\nlog:\n"
        << twtest::logMessages(globalFolder).join(u'\n').toStdString() << "\n"
        << mailServer.errors().toStdString();
    QStringList to;
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QByteArray& entry : f.readAll().split('\n'))
        if (!entry.isEmpty())
            for (const QJsonValue& address :
                 QJsonDocument::fromJson(entry).object().value(QStringLiteral("to")).toArray())
                to << address.toString();
    to.sort();
    EXPECT_EQ(to, QStringList({QStringLiteral("ann@example.org"), QStringLiteral("dan@example.org")}));
}

TEST_F(ReportsOnDisplay, RefusalsAndAPathThatCannotBeWrittenAreOneMessageEach)
{
    // A path below a plain file cannot be written by anyone, the superuser included.
    const QString blocker = folders.path(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString unwritable = blocker + QStringLiteral("/report.txt");
    const QString good = folders.path(QStringLiteral("good.txt"));
    const QString cant = QStringLiteral("Can't Generate Report\t");
    ASSERT_NO_FATAL_FAILURE(startTwp());

    ASSERT_NO_FATAL_FAILURE(reportItem(SentMessages, "r", QStringLiteral("Sent Messages")));
    keys(QStringLiteral("space"));  // "(ALL)" off: nothing picked
    x.key(QStringLiteral("Return"));
    ASSERT_EQ(prompts(1).last(), cant + QStringLiteral("No recipients were selected"));
    keys(QStringLiteral("space"));
    tab(15);  // period (four pickers of three parts), level, filter, Print report
    x.key(QStringLiteral("Down"));
    tab();
    x.type(QStringLiteral("   "));
    x.key(QStringLiteral("Return"));
    ASSERT_EQ(prompts(2).last(), cant + QStringLiteral("No file name was specified"));
    x.key(QStringLiteral("a"), {QStringLiteral("Control_L")});
    x.type(unwritable);
    x.key(QStringLiteral("Return"));
    const QStringList third = prompts(3);
    EXPECT_TRUE(third.last().startsWith(QStringLiteral("File Not Saved\tThe report could not be written to ")
                                        + unwritable + QStringLiteral(": ")))
        << third.last().toStdString();
    // The dialog stays open for a path that can be written; nothing else was said in between.
    focused(QStringLiteral("Sent Messages"));
    x.key(QStringLiteral("a"), {QStringLiteral("Control_L")});
    x.type(good);
    x.key(QStringLiteral("Return"));
    const QStringList fourth = prompts(4);
    EXPECT_EQ(fourth.size(), 4) << fourth.join(u'\n').toStdString();
    EXPECT_EQ(fourth.last(), kFileSaved);
    EXPECT_TRUE(QFileInfo(good).size() > 0);
    EXPECT_TRUE(QFileInfo(blocker).isFile());
    focused(QStringLiteral("Sent Messages"));
    x.key(QStringLiteral("Escape"));
    ASSERT_NO_FATAL_FAILURE(closed(QStringLiteral("Sent Messages")));

    ASSERT_NO_FATAL_FAILURE(reportItem(Statistics, "c", QStringLiteral("Statistics")));
    keys(QStringLiteral("space"));
    x.key(QStringLiteral("Return"));
    EXPECT_EQ(prompts(5).last(), cant + QStringLiteral("No carriers were selected"));
    focused(QStringLiteral("Statistics"));
    x.key(QStringLiteral("Escape"));
    ASSERT_NO_FATAL_FAILURE(closed(QStringLiteral("Statistics")));

    ASSERT_NO_FATAL_FAILURE(reportItem(Lists, "g", QStringLiteral("Group List")));
    tab(2);
    x.key(QStringLiteral("Down"));
    tab();
    x.type(QStringLiteral("  "));
    x.key(QStringLiteral("Return"));
    EXPECT_EQ(prompts(6).last(), cant + QStringLiteral("No file name was specified"));
    focused(QStringLiteral("Group List"));
    x.key(QStringLiteral("Escape"));
    ASSERT_NO_FATAL_FAILURE(closed(QStringLiteral("Group List")));
    EXPECT_EQ(twp.prompts().size(), 6) << twp.prompts().join(u'\n').toStdString();
    EXPECT_EQ(twp.process().state(), QProcess::Running);
}

}  // namespace
