// The dates of the history as the message reports read them from their stored texts: the same
// date and time of day as the field read as a date, around the changes of daylight saving time of
// zones on both sides of the Atlantic, and the general reading for anything else.
#include "platform/db/database.h"
#include "tests/support/lib/env_guard.h"
#include "twp/reports/stored_dates.h"

#include <gtest/gtest.h>
#include <time.h>

using reports::StoredDates;

namespace {

// The zone for one test (the C library's and so Qt's local time).
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone)
    {
        m_env.set("TZ", zone);
        tzset();
    }
    ~ZoneGuard() { tzset(); }  // after m_env put TZ back

private:
    twtest::EnvGuard m_env;
};

// What a date field reads as: a date when its text is one, else the text.
QVariant as_date(const QString& text)
{
    const QDateTime dt = platform::db::dateFromStorage(text);
    return dt.isValid() ? QVariant(dt) : QVariant(text);
}

// How a text is read: by hand, the general way (a skipped hour, or not the stored form), or
// either (a repeated hour: whether it reads as plain depends on which of its two times the C
// library takes for its ends, and its wall clock is the text either way).
enum class Way { Hand, General, Either };

struct Case {
    const char* text;
    Way way;
};

void expect_same_wall_clock(const char* zone, const std::vector<Case>& cases)
{
    const ZoneGuard guard(zone);
    StoredDates dates;
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const QVariant expected = as_date(text);
        bool general = false;
        const QVariant got = dates.read(QVariant(text), [&] {
            general = true;
            return expected;
        });
        SCOPED_TRACE(std::string(zone) + " " + c.text);
        if (c.way != Way::Either) {
            EXPECT_EQ(general, c.way == Way::General);
        }
        if (expected.typeId() == QMetaType::QDateTime) {
            ASSERT_EQ(got.typeId(), QMetaType::QDateTime);
            EXPECT_EQ(got.toDateTime().date(), expected.toDateTime().date());
            EXPECT_EQ(got.toDateTime().time(), expected.toDateTime().time());
        } else {
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(StoredDates, ReadTheWallClockAroundDaylightSavingChanges)
{
    // Spring forward on 10 March 2024 at 2:00 (the hour to 3:00 skipped), back on 3 November at
    // 2:00 (the hour from 1:00 repeated).
    expect_same_wall_clock("America/New_York",
                           {
                               {"2024-03-10 01:59:59", Way::Hand},
                               {"2024-03-10 02:00:00", Way::General},
                               {"2024-03-10 02:30:15", Way::General},
                               {"2024-03-10 02:59:59", Way::General},
                               {"2024-03-10 03:00:00", Way::Hand},
                               {"2024-03-10", Way::Hand},
                               {"2024-11-03 00:59:59", Way::Hand},
                               {"2024-11-03 01:00:00", Way::Either},
                               {"2024-11-03 01:30:00", Way::Either},
                               {"2024-11-03 02:00:00", Way::Hand},
                               {"2024-07-04 12:00:00", Way::Hand},
                               {"1899-12-30 14:05:30", Way::Hand},
                           });
    // Forward on 31 March 2024 at 2:00, back on 27 October at 3:00 (2:00 to 3:00 twice).
    expect_same_wall_clock("Europe/Berlin",
                           {
                               {"2024-03-31 01:59:59", Way::Hand},
                               {"2024-03-31 02:15:00", Way::General},
                               {"2024-03-31 03:00:00", Way::Hand},
                               {"2024-10-27 02:30:00", Way::Either},
                               {"2024-10-27 03:00:00", Way::Hand},
                               {"2024-12-31 23:59:59", Way::Hand},
                           });
    // Where the clock moves at midnight, a date alone (midnight) falls in the gap: Santiago went
    // forward on 8 September 2024 at 0:00.
    expect_same_wall_clock("America/Santiago",
                           {
                               {"2024-09-08", Way::General},
                               {"2024-09-08 00:30:00", Way::General},
                               {"2024-09-08 01:00:00", Way::Hand},
                               {"2024-09-09", Way::Hand},
                           });
}

TEST(StoredDates, TextsNotInTheStoredFormGoTheGeneralWay)
{
    expect_same_wall_clock("Europe/Berlin",
                           {
                               {"2024-03-10T10:30:00", Way::General},
                               {"2024-3-10 10:30:00", Way::General},
                               {"2024-02-30 10:00:00", Way::General},
                               {"2024-03-10 24:00:00", Way::General},
                               {"2024-03-10 10:60:00", Way::General},
                               {"2024-03-10 10:30:00.5", Way::General},
                               {"0000-01-01 10:00:00", Way::General},
                               {"2024-03-10 10:30", Way::General},
                               {"", Way::General},
                               {"not a date", Way::General},
                           });
    // A value that is not a text (a number stored in the field) is read the general way too.
    StoredDates dates;
    bool general = false;
    const QVariant got = dates.read(QVariant(qlonglong(45000)), [&] {
        general = true;
        return QVariant(qlonglong(45000));
    });
    EXPECT_TRUE(general);
    EXPECT_EQ(got, QVariant(qlonglong(45000)));
}

}  // namespace
