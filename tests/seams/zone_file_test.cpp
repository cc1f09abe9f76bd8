// The system's zone file named in TZ for a program that converts to local time all the time: the
// same local times as without TZ, and a TZ of the user's own left as it is.
#include "platform/seams/clock.h"
#include "tests/support/lib/env_guard.h"

#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <time.h>

namespace {

TEST(ZoneFile, TheSystemZoneIsKeptInTzAndAZoneOfTheUsersIsLeftAlone)
{
    if (!QFileInfo::exists(QStringLiteral("/etc/localtime")))
        GTEST_SKIP() << "no zone file on this machine";
    struct ZoneBack {
        ~ZoneBack() { ::tzset(); }  // after the guard has put TZ back
    } back;
    twtest::EnvGuard env;
    env.unset("TZ");
    ::tzset();
    const auto offsets = [] {
        return std::pair(QDateTime(QDate(2024, 1, 15), QTime(12, 0)).offsetFromUtc(),
                         QDateTime(QDate(2024, 7, 15), QTime(12, 0)).offsetFromUtc());
    };
    const auto system = offsets();
    const QByteArray zoneId = QTimeZone::systemTimeZoneId();

    platform::followSystemZoneFile();
    EXPECT_EQ(qgetenv("TZ"), ":/etc/localtime");
    EXPECT_EQ(offsets(), system);
    // The zone's name, as the mail headers and the macros give it, stays the system's.
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), zoneId);
    EXPECT_EQ(platform::systemZone().id(), zoneId);
    platform::followSystemZoneFile();
    EXPECT_EQ(qgetenv("TZ"), ":/etc/localtime");
    EXPECT_EQ(offsets(), system);

    env.set("TZ", "Pacific/Auckland");
    platform::followSystemZoneFile();
    EXPECT_EQ(qgetenv("TZ"), "Pacific/Auckland");
    // Once the user's zone is gone the system's file is followed again.
    env.unset("TZ");
    platform::followSystemZoneFile();
    EXPECT_EQ(qgetenv("TZ"), ":/etc/localtime");
    EXPECT_EQ(offsets(), system);
}

}  // namespace
