// Zone names, offsets and mail dates at chosen clock times and zones, summer and winter.
#include "platform/seams/clock.h"
#include "twpdial/engine/time_zone.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Runs the zone and date functions against a fake clock, since they take no time or zone argument
// and read both from the installed clock. A test picks a zone and a wall-clock time with at(),
// then calls the functions. SetUp installs the fixture's clock globally; TearDown must take it out
// again before that member is destroyed, and it also resets the default locale, which one test
// changes. The tests further down that do not use the fixture install their own clock or need
// none.
class ZoneTimes : public ::testing::Test {
protected:
    // The date and time count as wall-clock time in the given zone: 14:07:09 in New York comes
    // back from LocalTime() as 14:07:09 with -0500.
    void at(const char* zone, QDate d, QTime t)
    {
        clock.setZone(QTimeZone(zone));
        clock.set(QDateTime(d, t));
    }
    void SetUp() override { platform::setClock(&clock); }
    void TearDown() override
    {
        platform::setClock(nullptr);
        QLocale::setDefault(QLocale::c());
    }
    platform::FakeClock clock;
};

TEST_F(ZoneTimes, DateHeaderZoneMacrosAndReceivedHeader)
{
    // Local time minus offset gives the UTC column: 14:07:09 at -0500 is 19:07:09, and 22:30 at
    // -0500 is already 03:30 on the next day. The letter is the first one of the zone abbreviation
    // and is the same in summer and winter in these zones. Half-hour and 45-minute offsets show
    // that minutes survive in both the text and the number.
    const struct {
        const char* zone;
        QDate date;
        QTime time;
        QString localTime, letter, utc;
        float offset;
    } rows[] = {
        {"America/New_York",
         {2024, 12, 5},
         {14, 7, 9},
         "Thu, 05 Dec 2024 14:07:09 -0500 (EST)",
         "E",
         "05 Dec 2024 19:07:09 +0000",
         -5.0f},
        {"America/New_York",
         {2024, 7, 4},
         {9, 5, 0},
         "Thu, 04 Jul 2024 09:05:00 -0400 (EDT)",
         "E",
         "04 Jul 2024 13:05:00 +0000",
         -4.0f},
        {"America/New_York",
         {2024, 12, 5},
         {22, 30, 0},
         "Thu, 05 Dec 2024 22:30:00 -0500 (EST)",
         "E",
         "06 Dec 2024 03:30:00 +0000",
         -5.0f},
        {"America/St_Johns",
         {2024, 1, 15},
         {8, 0, 0},
         "Mon, 15 Jan 2024 08:00:00 -0330 (NST)",
         "N",
         "15 Jan 2024 11:30:00 +0000",
         -3.5f},
        {"America/St_Johns",
         {2024, 7, 15},
         {8, 0, 0},
         "Mon, 15 Jul 2024 08:00:00 -0230 (NDT)",
         "N",
         "15 Jul 2024 10:30:00 +0000",
         -2.5f},
        // southern summer in January
        {"Australia/Sydney",
         {2024, 1, 15},
         {12, 0, 0},
         "Mon, 15 Jan 2024 12:00:00 +1100 (AEDT)",
         "A",
         "15 Jan 2024 01:00:00 +0000",
         11.0f},
        {"Australia/Sydney",
         {2024, 7, 15},
         {12, 0, 0},
         "Mon, 15 Jul 2024 12:00:00 +1000 (AEST)",
         "A",
         "15 Jul 2024 02:00:00 +0000",
         10.0f},
        // zones that keep no daylight saving time report no name
        {"Asia/Kolkata",
         {2024, 12, 5},
         {14, 7, 9},
         "Thu, 05 Dec 2024 14:07:09 +0530 ()",
         "",
         "05 Dec 2024 08:37:09 +0000",
         5.5f},
        {"Asia/Kathmandu",
         {2024, 7, 1},
         {6, 0, 0},
         "Mon, 01 Jul 2024 06:00:00 +0545 ()",
         "",
         "01 Jul 2024 00:15:00 +0000",
         5.75f},
        {"UTC",
         {2024, 2, 29},
         {23, 59, 59},
         "Thu, 29 Feb 2024 23:59:59 +0000 ()",
         "",
         "29 Feb 2024 23:59:59 +0000",
         0.0f},
    };
    for (const auto& r : rows) {
        at(r.zone, r.date, r.time);
        // Names the zone and date in every failure below, since the four checks do not print the
        // row themselves.
        SCOPED_TRACE(std::string(r.zone) + " " + r.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(twpdial::frmRHSched::LocalTime(), r.localTime);
        EXPECT_EQ(twpdial::mdlRHSched::time_zone_letter(), r.letter);
        EXPECT_EQ(twpdial::mdlRHSched::rfc822_utc_date(), r.utc);
        // The offset is in hours with the minutes as a fraction, so +0545 is 5.75.
        EXPECT_FLOAT_EQ(twpdial::frmRHSched::GetTimeZoneOffset(), r.offset);
    }
}

TEST_F(ZoneTimes, ZoneNameIsTheLongNameOfThePeriodInForce)
{
    // time_zone_name() gives the long name and TimeZone() the abbreviation. Both are empty for a
    // zone without daylight saving time.
    at("America/New_York", {2024, 1, 10}, {12, 0});
    EXPECT_EQ(twpdial::mdlRHSched::time_zone_name(), "Eastern Standard Time");
    EXPECT_EQ(twpdial::frmRHSched::TimeZone(), "EST");
    at("America/New_York", {2024, 8, 10}, {12, 0});
    EXPECT_EQ(twpdial::mdlRHSched::time_zone_name(), "Eastern Daylight Time");
    at("Asia/Kolkata", {2024, 8, 10}, {12, 0});
    EXPECT_EQ(twpdial::mdlRHSched::time_zone_name(), "");
    EXPECT_EQ(twpdial::frmRHSched::TimeZone(), "");
}

TEST_F(ZoneTimes, EnglishNamesWhateverTheLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    at("Europe/Berlin", {2024, 12, 5}, {14, 7, 9});
    // The comparison stops at the opening bracket, so the abbreviation is left unchecked; the
    // point is the English day and month, where German would differ.
    EXPECT_TRUE(twpdial::frmRHSched::LocalTime().startsWith("Thu, 05 Dec 2024 14:07:09 +0100 ("));
    EXPECT_EQ(twpdial::mdlRHSched::rfc822_utc_date(), "05 Dec 2024 13:07:09 +0000");
}

TEST(OffsetText, FromTheZoneOffset)
{
    // This clock is a local object, so the global pointer has to be cleared at the end of the
    // test, before the clock goes out of scope.
    platform::FakeClock clock(QDateTime(QDate(2024, 1, 15), QTime(12, 0)));
    platform::setClock(&clock);
    // The offset is split into hours and minutes with one sign for both: 12600 seconds are 3 *
    // 3600 + 30 * 60, so -12600 gives -0330.
    const struct {
        int seconds;
        QString text;
    } rows[] = {
        {-5 * 3600, "-0500"}, {-12600, "-0330"},    {19800, "+0530"},      {20700, "+0545"},
        {0, "+0000"},         {10 * 3600, "+1000"}, {-12 * 3600, "-1200"},
    };
    for (const auto& r : rows) {
        clock.setZone(QTimeZone(r.seconds));
        EXPECT_EQ(twpdial::frmRHSched::GetTimeZoneOffsetString(), r.text) << r.seconds;
    }
    platform::setClock(nullptr);
}

TEST(MilitaryTime, HourAndMinuteOnA24HourClock)
{
    // Seconds are dropped, not rounded: 23:59:59 stays 2359.
    const struct {
        QTime t;
        QString out;
    } rows[] = {
        {{9, 5}, "0905"},
        {{17, 30}, "1730"},
        {{0, 0}, "0000"},
        {{23, 59, 59}, "2359"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(twpdial::mdlRHSched::format_hhnn(QDateTime(QDate(2024, 3, 5), r.t)), r.out);
}

TEST(LocaleSeparators, OneCharacterEach)
{
    // Checks the length alone, not which character it is.
    EXPECT_EQ(twpdial::frmRHSched::GetTimeSep().size(), 1);
    EXPECT_EQ(twpdial::frmRHSched::GetDateSep().size(), 1);
}

}  // namespace
