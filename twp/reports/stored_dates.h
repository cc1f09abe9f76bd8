#pragma once
// The dates of the history as the message reports show them, read from the text the file holds.
//
// A date field read as a date becomes a local QDateTime: its text goes through Qt's general date
// parser and the local zone is asked about it, for which the C library (TZ unset) looks at the
// zone file again every time. Three dates a row made most of a long report's time. The reports
// show only a date's wall clock (its date and time of day), and that is the stored text itself,
// but for a time the local clock skips, which reads as the first minute after the gap. So the text
// is read here by hand, and the zone is asked once per hour of the wall clock whether any time of
// that hour is skipped; such an hour, and any text not in the stored form, goes the general way.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

namespace reports {

class StoredDates {
public:
    // The date a date field's stored text reads as: date() and time() as the field read as a date
    // gives them. In an hour the clock runs through, a QDateTime whose zone means nothing (only
    // its wall clock counts); otherwise the field's value as read as a date (`asDate`, called only
    // then).
    template <class AsDate> QVariant read(const QVariant& stored, AsDate&& asDate)
    {
        QDate date;
        QTime time;
        if (!parse(stored, date, time) || !plain_hour(date, time.hour()))
            return asDate();
        return QDateTime(date, time, Qt::UTC);
    }

    // "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd" (midnight), digits only, of a real date and time:
    // the forms the general reading gives the same date and time for.
    static bool parse(const QVariant& stored, QDate& date, QTime& time);

private:
    // No time of the hour is skipped by the local clock, nor is any repeated: every wall time of
    // it reads as itself.
    bool plain_hour(const QDate& date, int hour);

    QHash<qint64, bool> m_hours;
    qint64 m_lastHour = -1;
    bool m_lastPlain = false;
};

}  // namespace reports
