// The statistics reports: the block's figures, texts and fallbacks, and the aggregate against a
// count made independently of it.
#include "report_fixture.h"

#include "twp/reports/delivery_statistics.h"

#include <random>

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
    EXPECT_EQ(row_texts(c.document().header), QStringList{"B|C|0:Statistics Report - 3/5/24 12:00:00 AM to 3/5/24 6:30:00 PM"});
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
    EXPECT_EQ(rows.mid(7), (QStringList{"500:Longest Delivery Time: 0(min)  0(sec)",
                                        "500:Shortest Delivery Time: 0(min)  0(sec)",
                                        "500:Average Delliver Time: 0(min) 0(sec)", "0: ", "B|0:Delivery Results",
                                        "500:Total messages: 0", "500:Successful: 0", "500:Failed: 0",
                                        "500:failure Rate: 0"}));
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
    const DeliveryStats s =
        gather_stats(*db, start, end, Filter::All, "tw_recipient", {"BOB"});  // names compare without case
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
