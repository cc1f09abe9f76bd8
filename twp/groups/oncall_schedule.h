#pragma once
// The on-call rows of one group as the schedule window edits them: a working copy read from
// tw_oncalltable, changed row by row in memory, checked as a whole and written back as one set.
// Days are numbers (1 = Sunday .. 7 = Saturday) and times QTime values; texts are only made for
// showing them, never read back.
#include "twp/groups/group_rules.h"

#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <optional>
#include <vector>

namespace platform::db {
class Database;
}

namespace groups {

// "Sunday" .. "Saturday" for 1..7; empty for any other number.
QString day_name(int day);
const QStringList& day_names();

// A time as the schedule shows it: the locale's long time format without a time zone.
QString time_text(const QTime& t);
QString time_format();
// A time of day to the minute (what the row editor's pickers hold after losing the focus).
QTime to_minute(const QTime& t);

struct OnCallRow {
    QString group;  // the group's short name as stored
    QString member;  // the member's short name
    QString label;  // its full name, or the short name when the directory has no such entry
    int start_day = 1;
    QTime start_time{12, 0};
    int stop_day = 1;
    QTime stop_time{12, 0};
    friend bool operator==(const OnCallRow&, const OnCallRow&) = default;
};

// The group's rows, sorted by their labels (then by short name).
std::vector<OnCallRow> load_oncall(platform::db::Database& db, const QString& group);
void sort_oncall(std::vector<OnCallRow>& rows);

// The first row that cannot be stored: a member not in the directory, a day outside 1..7, or a
// time that is not valid; with its message. Nothing when every row is sound.
struct OnCallProblem {
    int row = -1;
    Notice notice;
};
std::optional<OnCallProblem> check_oncall(platform::db::Database& db, const std::vector<OnCallRow>& rows);

// Replaces every on-call row of `group` by `rows`, in one transaction. `between` (tests) runs
// inside it after the old rows are deleted.
void store_oncall(platform::db::Database& db, const QString& group, const std::vector<OnCallRow>& rows,
                  const std::function<void()>& between = {});

}  // namespace groups
