#pragma once
// Times the senders put into messages and mail headers: the template macros' zone names and
// 24-hour times, the Date header (local time with its offset) and the Received header (UTC).
// "Now" is platform::clock().now() read as wall-clock time in platform::clock().zone(); zone names are the
// system zone data's English long names ("Eastern Standard Time").
#include <QDateTime>
#include <QString>

namespace twpdial::frmRHSched {

// "Thu, 05 Dec 2024 14:07:09 -0500 (EST)": English names whatever the locale.
QString LocalTime();
// The capital letters A..Z of the present zone name: "Eastern Standard Time" -> "EST".
QString TimeZone();
// "+hhmm" / "-hhmm" of GetTimeZoneOffset: -5 -> "-0500", 5.5 -> "+0530", 0 -> "+0000".
QString GetTimeZoneOffsetString();
// Present offset from UTC in hours, positive east of Greenwich (daylight saving included).
float GetTimeZoneOffset();
// First character of the user locale's time / date separator.
QString GetTimeSep();
QString GetDateSep();

}  // namespace twpdial::frmRHSched

namespace twpdial::mdlRHSched {

// Hour and minute, two digits each, 24-hour clock: 9:05 -> "0905", 17:30 -> "1730".
QString format_hhnn(const QDateTime& when);
// The standard name during standard time, the daylight name during daylight time; empty for a
// zone that keeps no daylight saving time. At most 32 characters.
QString time_zone_name();
// First character of time_zone_name(), or empty.
QString time_zone_letter();
// Present UTC time as "05 Dec 2024 19:07:09 +0000".
QString rfc822_utc_date();

}  // namespace twpdial::mdlRHSched
