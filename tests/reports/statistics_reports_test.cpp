// The statistics reports: the block's figures, texts and fallbacks, and the aggregate against a
// count made independently of it.
#include "report_fixture.h"

#include "platform/seams/clock.h"
#include "twp/core/slice_pace.h"
#include "twp/reports/delivery_statistics.h"

#include <QProcess>
#include <random>
#include <sqlite3.h>

using namespace reports_test;

namespace {

class StatisticsReports : public ReportFixture {};

}  // namespace

TEST(DeliveryStatistics, DivisorsComeFromThePickedPeriod)
{
    struct Case {
        QDateTime start, end;
        double day, hour, minute, second;
    } cases[] = {
        {at(2024, 3, 5), at(2024, 3, 5, 15, 30), 1, 15, 930, 55800},
        {at(2024, 3, 5, 23, 30), at(2024, 3, 6, 0, 30), 1, 1, 60, 3600},
        {at(2024, 3, 5), at(2024, 3, 6, 23), 1, 47, 2820, 169200},
        {at(2024, 3, 6), at(2024, 3, 5), 1, 1, 1, 1},  // an end before the start
    };
    for (const Case& k : cases) {
        const Divisors d = range_divisors(k.start, k.end);
        EXPECT_EQ(d.day, k.day);
        EXPECT_EQ(d.hour, k.hour);
        EXPECT_EQ(d.minute, k.minute);
        EXPECT_EQ(d.second, k.second) << k.start.toString().toStdString();
    }
}

TEST(DeliveryStatistics, MinutesAndSecondsCutTowardZero)
{
    EXPECT_EQ(minutes_seconds(125), " 2(min)  5(sec)");
    EXPECT_EQ(minutes_seconds(-61), "-1(min) -1(sec)");
    EXPECT_EQ(minutes_seconds(0), " 0(min)  0(sec)");
}

TEST_F(StatisticsReports, ByDateShowsThroughputTimingAndResults)
{
    day_history();
    ReportOptions o = options(22);
    const DocumentControl& c = print(o);
    EXPECT_EQ(row_texts(c.document().header),
              QStringList{"B|C|0:Statistics Report - 3/5/24 12:00:00 AM to 3/5/24 6:30:00 PM"});
    EXPECT_EQ(row_texts(c.document().body),
              (QStringList{"B|0:Throughput", "500:Messages per day: 3.00", "500:Messages per hour: 0.17",
                           "500:Messages per minute: 0.00", "500:Messages per second: 0.00", "0: ", "B|0:Timing",
                           "500:Longest Delivery Time: 1(min)  5(sec)", "500:Shortest Delivery Time:-1(min)  0(sec)",
                           "500:Average Delivery Time: 0(min) 11.67(sec)", "0: ", "B|0:Delivery Results",
                           "500:Total messages: 3", "500:Successful: 2", "500:Failed: 1", "500:Failure Rate:33.33%"}));
    EXPECT_EQ(file(o), expected("statistics_by_date.txt"));
}

TEST_F(StatisticsReports, NothingCountedGivesTheFallbacks)
{
    ReportOptions o = options(22);
    const QStringList rows = body(o);
    EXPECT_EQ(rows.mid(7),
              (QStringList{"500:Longest Delivery Time: 0(min)  0(sec)", "500:Shortest Delivery Time: 0(min)  0(sec)",
                           "500:Average Delliver Time: 0(min) 0(sec)", "0: ", "B|0:Delivery Results",
                           "500:Total messages: 0", "500:Successful: 0", "500:Failed: 0", "500:failure Rate: 0"}));
    const QByteArray f = file(o);
    EXPECT_TRUE(f.contains("\r\n\"Average Delliver Time: 0(min) 0(sec)\"\r\n")) << f.constData();
    EXPECT_TRUE(f.endsWith("\r\n\"Failure Rate:\",\"0\"\r\n")) << f.constData();
}

TEST_F(StatisticsReports, AFilterEndsTheBlockAfterTheTotal)
{
    day_history();
    ReportOptions o = options(22);
    o.filter = Filter::Good;
    const QStringList rows = body(o);
    EXPECT_EQ(rows.last(), "500:Total messages: 2");
    EXPECT_EQ(rows[7], "500:Longest Delivery Time: 1(min)  5(sec)");
    EXPECT_EQ(rows[8], "500:Shortest Delivery Time: 0(min)  30(sec)");
}

TEST_F(StatisticsReports, ARowWithoutSentTimeCountsInTotalsNotInTiming)
{
    message({"bob", "Mail", "p", "a", at(2024, 3, 5, 8), at(2024, 3, 5, 8, 1, 30)});
    message({"bob", "Mail", "p", "b", at(2024, 3, 5, 9), QVariant()});
    const DeliveryStats s = gather_stats(*db, at(2024, 3, 5), at(2024, 3, 6), Filter::All);
    EXPECT_EQ(s.total, 2);
    EXPECT_EQ(s.timed, 1);
    EXPECT_EQ(s.sum, 90);
    const QStringList rows = body(options(22));
    EXPECT_EQ(rows[9], "500:Average Delivery Time: 1(min) 30.00(sec)");  // over the timed row alone
}

TEST_F(StatisticsReports, ByRecipientAndByCarrierCountThePickedEntriesOnce)
{
    day_history();
    message({"gone", "Pager.Net", "9", "x", at(2024, 3, 5, 11), at(2024, 3, 5, 11, 0, 10)});
    ReportOptions r = options(21);
    const QStringList all = body(r);
    EXPECT_EQ(print(r).document().header.size(), 2u);
    EXPECT_EQ(row_texts(control.document().header)[1], "C|0:Report for recipients: all recipients");
    EXPECT_TRUE(all.contains("500:Total messages: 3"));  // the message of "gone" is nobody's in the list
    pick(r, {"ann", "sales"});
    const QStringList some = body(r);
    EXPECT_EQ(row_texts(control.document().header)[1], "C|0:Report for recipients: Ann O'Neil, (G)Sales");
    EXPECT_TRUE(some.contains("500:Total messages: 1"));
    EXPECT_TRUE(some.contains("500:Longest Delivery Time: 0(min)  0(sec)"));  // all negative: stays 0

    ReportOptions c = options(23);
    pick(c, {"Pager.Net"});
    const QStringList carriers = body(c);
    EXPECT_TRUE(carriers.contains("500:Total messages 2")) << carriers.join("\n").toStdString();
}

TEST_F(StatisticsReports, FiguresEqualAnIndependentCountOverTheSameRows)
{
    std::mt19937 random(7);
    struct Expect {
        int total = 0, good = 0, timed = 0;
        qint64 min = 99999999, max = 0, sum = 0;
    } e;
    const QDateTime start = at(2024, 3, 1), end = at(2024, 3, 4, 12);
    for (int i = 0; i < 300; ++i) {
        const QDateTime req = at(2024, 2, 28).addSecs(qint64(random() % (7 * 86400)));
        const int delay = int(random() % 4000) - 500;
        const bool hasSent = random() % 10 != 0;
        const bool error = random() % 4 == 0;
        const bool sent = random() % 8 != 0;
        const QString who = random() % 2 ? "bob" : "ann";
        message({who, "Mail", "p", "m", req, hasSent ? QVariant(req.addSecs(delay)) : QVariant(), sent, error});
        if (!sent || req < start || req > end || who != "bob")
            continue;
        ++e.total;
        e.good += error ? 0 : 1;
        if (hasSent) {
            ++e.timed;
            e.min = std::min<qint64>(e.min, delay);
            e.max = std::max<qint64>(e.max, delay);
            e.sum += delay;
        }
    }
    const DeliveryStats s = gather_stats(*db, start, end, Filter::All, "tw_recipient",
                                         {"BOB"});  // names compare without case
    EXPECT_EQ(s.total, e.total);
    EXPECT_EQ(s.successful, e.good);
    EXPECT_EQ(s.timed, e.timed);
    EXPECT_EQ(s.shortest, e.min);
    EXPECT_EQ(s.longest, e.max);
    EXPECT_EQ(s.sum, e.sum);
}

TEST_F(StatisticsReports, ANameWithAnApostropheIsReportedNotBroken)
{
    recipient("o'hara", "Kim O'Hara", "Mail", "k");
    message({"o'hara", "Mail", "k", "x", at(2024, 3, 5, 8), at(2024, 3, 5, 8, 0, 5)});
    ReportOptions o = options(21);
    pick(o, {"o'hara"});
    EXPECT_TRUE(body(o).contains("500:Total messages: 1"));
}

namespace {

// Debian's sqlite3 program's answer to sql on the file at path: its one line of output, or the
// reason it gave none.
QString sqlite3_line(const QString& path, const QString& sql)
{
    QProcess p;
    p.start("sqlite3", {"-readonly", path, sql});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "sqlite3 failed: " + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool sqlite3_installed()
{
    QProcess p;
    p.start("sqlite3", {"-version"});
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// No statement of the connection is reading and no transaction is open.
bool nothing_open(platform::db::Database& db)
{
    sqlite3* h = db.handle();
    for (sqlite3_stmt* st = sqlite3_next_stmt(h, nullptr); st; st = sqlite3_next_stmt(h, st))
        if (sqlite3_stmt_busy(st))
            return false;
    return sqlite3_get_autocommit(h) != 0;
}

}  // namespace

// A history whose requested times fall on ten-minute marks, so that many rows share a time and the
// slices' ends fall among equal times; rows at the period's very ends, unsent rows, rows without a
// sent time, failures and names in another case. The figures of every slicing, with and without
// the date's index, are sqlite3's over the same file, and the windows may run between slices with
// nothing open.
TEST_F(StatisticsReports, FiguresEqualSqlite3sOverTheSameFileHoweverSliced)
{
    if (!sqlite3_installed())
        GTEST_SKIP() << "sqlite3 is not installed (scripts/setup installs it)";
    // A period over half the history (read a range of rows at a time through the table) and one
    // over a few hours of it (read along the date's index).
    const std::pair<QDateTime, QDateTime> periods[] = {{at(2024, 3, 1, 6), at(2024, 3, 4, 18)},
                                                       {at(2024, 3, 2, 9), at(2024, 3, 2, 21)}};
    QDateTime start = periods[0].first, end = periods[0].second;
    std::mt19937 random(11);
    const QStringList names{"bob", "BOB", "ann", "gone"};
    const QStringList carriers{"Mail", "Pager.Net"};
    db->execute("BEGIN");
    for (int i = 0; i < 600; ++i) {
        QDateTime req = at(2024, 2, 29).addSecs(qint64(random() % (7 * 144)) * 600);
        if (i % 100 == 0)
            req = i % 200 == 0 ? start : end;
        const int delay = int(random() % 5000) - 600;
        const bool hasSent = random() % 9 != 0;
        message({names[int(random() % 4)], carriers[int(random() % 2)], "p", "m", req,
                 hasSent ? QVariant(req.addSecs(delay)) : QVariant(), random() % 7 != 0, random() % 4 == 0});
    }
    db->execute("COMMIT");

    const auto sqlite3_figures = [&](Filter filter, const QString& field, const QString& keys) {
        QString where = QString("tw_sent <> 0 and tw_date_time_requested >= '%1' and tw_date_time_requested <= '%2'")
                            .arg(platform::db::dateToStorage(start), platform::db::dateToStorage(end));
        if (filter != Filter::All)
            where += filter == Filter::Good ? " and tw_error = 0" : " and tw_error <> 0";
        if (!field.isEmpty())
            where += QString(" and %1 in (%2)").arg(field, keys);
        return sqlite3_line(
            dir.path() + "/twp.mdb",
            "select count(*), coalesce(sum(tw_error = 0), 0), count(d), min(d), max(d), coalesce(sum(d), 0) "
            "from (select tw_error, strftime('%s', tw_date_time_sent) - strftime('%s', "
            "tw_date_time_requested) as d from tw_messages where "
                + where + ")");
    };
    const auto ours = [](const DeliveryStats& s) {
        const auto n = [](double v) { return QString::number(qint64(v)); };
        return QStringList{n(s.total), n(s.successful), n(s.timed), n(s.shortest), n(s.longest), n(s.sum)}.join('|');
    };
    struct Case {
        Filter filter;
        QString field;
        QStringList keys;
        QString sqlKeys;
    } cases[] = {
        {Filter::All, {}, {}, {}},
        {Filter::Good, {}, {}, {}},
        {Filter::Bad, {}, {}, {}},
        {Filter::All, "tw_recipient", {"bob"}, "'bob'"},  // and "BOB": names compare without case
        {Filter::Good, "tw_recipient", {"ann", "bob"}, "'ann', 'bob'"},
        {Filter::All, "tw_carrier", {"pager.net"}, "'Pager.Net'"},
    };
    for (const bool indexed : {true, false}) {
        if (!indexed)
            db->execute("DROP INDEX tw_requested_index");
        for (const auto& period : periods)
            for (const Case& k : cases) {
                start = period.first;
                end = period.second;
                const QString expected = sqlite3_figures(k.filter, k.field, k.sqlKeys);
                ASSERT_FALSE(expected.startsWith("sqlite3 failed")) << expected.toStdString();
                for (const int rows : {1, 2, 7, 64, 0}) {
                    SCOPED_TRACE(QString("index %1, from %6, filter %2, %3 %4, %5 rows a slice")
                                     .arg(indexed)
                                     .arg(int(k.filter))
                                     .arg(k.field, k.keys.join(','))
                                     .arg(rows)
                                     .arg(start.toString(Qt::ISODate))
                                     .toStdString());
                    int ticks = 0;
                    double last = 0;
                    bool open = false;
                    const DeliveryStats s = gather_stats(
                        *db, start, end, k.filter, k.field, k.keys,
                        [&](double share) {
                            ++ticks;
                            open = open || !nothing_open(*db);
                            EXPECT_GE(share, last);
                            EXPECT_LE(share, 1.0);
                            last = share;
                            return true;
                        },
                        rows);
                    // The figures as the report rounds them: a longest below zero shows as zero.
                    QStringList e = expected.split('|');
                    e[4] = QString::number(std::max<qint64>(0, e[4].toLongLong()));
                    EXPECT_EQ(ours(s).toStdString(), e.join('|').toStdString());
                    EXPECT_FALSE(open);
                    if (indexed && rows == 1) {  // a slice is a few rows: the windows ran between them
                        EXPECT_GT(ticks, &period == &periods[0] ? 100 : 10);
                    }
                }
            }
    }
}

TEST_F(StatisticsReports, AStoppedReportEndsAtTheNextSliceAndWritesNoFigures)
{
    // More rows than a first slice reads, a second apart.
    db->execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999) "
        "INSERT INTO tw_messages (tw_recipient, tw_carrier, tw_date_time_requested, tw_date_time_sent, tw_sent) "
        "SELECT 'bob', 'Mail', datetime('2024-03-05 01:00:00', '+' || i || ' seconds'), "
        "datetime('2024-03-05 01:00:05', '+' || i || ' seconds'), -1 FROM n");
    for (const int type : {21, 22, 23}) {
        SCOPED_TRACE(type);
        control.ClearAll();
        ReportOutput out(control);
        int asked = 0;
        Pacer pace([] {}, [&](double) { return ++asked < 1; });
        const ReportOptions o = options(type);
        BuildContext ctx{*db, o, out, pace};
        build_report(ctx);
        EXPECT_TRUE(pace.stopped());
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(control.document().body.empty());
    }
}

// Before the first tick, when the windows first get to answer and the progress window may be
// asked for, at most one first slice of the period is read, whichever way the period is read and
// however long the history: never a whole period, a count or a wide first slice.
TEST_F(StatisticsReports, TheFirstTickComesAfterOneShortSliceOfTheHistory)
{
    // 120,000 sent rows a second apart: 33 hours, the first slice a small part of either period.
    db->execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 119999) "
        "INSERT INTO tw_messages (tw_recipient, tw_carrier, tw_date_time_requested, tw_date_time_sent, tw_sent) "
        "SELECT 'bob', 'Mail', datetime('2024-03-05 01:00:00', '+' || i || ' seconds'), "
        "datetime('2024-03-05 01:00:05', '+' || i || ' seconds'), -1 FROM n");
    struct Case {
        const char* name;
        QDateTime start, end;
        QString field;
        QStringList keys;
    } cases[] = {
        {"the whole history, a range of rows at a time", at(2024, 3, 1), at(2024, 3, 8), {}, {}},
        {"eight of its hours, along the date's index", at(2024, 3, 5, 1), at(2024, 3, 5, 9), {}, {}},
        {"the whole history, by recipient", at(2024, 3, 1), at(2024, 3, 8), "tw_recipient", {"bob"}},
        {"eight hours, by carrier", at(2024, 3, 5, 1), at(2024, 3, 5, 9), "tw_carrier", {"Mail"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Picked keys are written down first, a tick after them; the figures' first slice follows.
        const int first = k.keys.isEmpty() ? 1 : 2;
        int ticks = 0;
        const DeliveryStats s = gather_stats(*db, k.start, k.end, Filter::All, k.field, k.keys, [&](double) {
            // Stopped at the tick after the first slice: the figures are what was read before it.
            return ++ticks < first;
        });
        EXPECT_EQ(ticks, first);
        EXPECT_GT(s.total, 0);
        EXPECT_LE(s.total, 20001);  // a first slice (and the rows of its last date)
    }
}

namespace {

// A clock that moves on a millisecond at every look: the step budget looks every thousand steps
// of a statement, so a statement's time on it grows with the work it does.
class LookingClock : public platform::FakeClock {
public:
    qint64 monotonicMs() const override { return m_looked++; }

private:
    mutable qint64 m_looked = 1000000;
};

}  // namespace

// However slow each row is to add up, no slice runs on past its cap: a statement still running
// then is cut and read again smaller, and the figures are those of one statement over the period.
TEST_F(StatisticsReports, ASliceThatRunsPastItsCapIsReadAgainSmallerWithTheSameFigures)
{
    db->execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59999) "
        "INSERT INTO tw_messages (tw_recipient, tw_carrier, tw_date_time_requested, tw_date_time_sent, tw_sent, "
        "tw_error) SELECT 'bob', 'Mail', datetime('2024-03-05 01:00:00', '+' || i || ' seconds'), "
        "datetime('2024-03-05 01:00:05', '+' || (i + i % 7) || ' seconds'), -1, i % 5 = 0 FROM n");
    // Thousands of picked recipients, "bob" among them: writing them down takes slices too.
    QStringList many;
    for (int i = 0; i < 6000; ++i)
        many << QStringLiteral("someone-%1").arg(i);
    many << "BOB";
    struct Case {
        const char* name;
        QDateTime start, end;
        QString field;
        QStringList keys;
    } cases[] = {
        {"the whole history, a range of rows at a time", at(2024, 3, 1), at(2024, 3, 8), {}, {}},
        {"some of its hours, along the date's index", at(2024, 3, 5, 3), at(2024, 3, 5, 14), {}, {}},
        {"the whole history, by thousands of recipients", at(2024, 3, 1), at(2024, 3, 8), "tw_recipient", many},
        {"some hours, by thousands of recipients", at(2024, 3, 5, 3), at(2024, 3, 5, 14), "tw_recipient", many},
    };
    const auto figures = [](const DeliveryStats& s) {
        return QList<double>{s.total, s.successful, s.timed, s.shortest, s.longest, s.sum};
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const DeliveryStats whole = gather_stats(*db, k.start, k.end, Filter::All, {}, {}, {}, 1 << 27);
        ASSERT_GT(whole.total, 0);
        LookingClock clock;
        platform::setClock(&clock);
        qint64 lastTick = clock.monotonicMs();
        qint64 longest = 0;
        int ticks = 0;
        const DeliveryStats sliced = gather_stats(*db, k.start, k.end, Filter::All, k.field, k.keys, [&](double) {
            ++ticks;
            longest = std::max(longest, clock.monotonicMs() - lastTick);
            lastTick = clock.monotonicMs();
            return true;
        });
        platform::setClock(nullptr);
        EXPECT_EQ(figures(sliced), figures(whole));
        // A slice cut at its cap lets the windows answer before it is read again: one slice's
        // time at most between two answers, and the looks of the slice's own clock.
        EXPECT_LE(longest, core::SlicePace::kCapMs + 10);
        EXPECT_GT(ticks, 10);
    }
}
