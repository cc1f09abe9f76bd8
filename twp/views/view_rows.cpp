#include "twp/views/view_rows.h"

#include "platform/db/sql_values.h"
#include "twp/views/sort_orders.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <vector>

namespace views {

using core::SortKind;
using core::TableColumn;

namespace {

// The stored form's date as YYYYMMDD and its time as the second of the day; false when the text
// is not in that form or its time is out of range (the date is checked by its user).
bool stored_parts(QStringView s, int& ymd, int& second)
{
    if (s.size() != 19 || s[4] != u'-' || s[7] != u'-' || s[10] != u' ' || s[13] != u':' || s[16] != u':')
        return false;
    int digits[14];
    int n = 0;
    for (int i = 0; i < 19; ++i) {
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16)
            continue;
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        digits[n++] = c - u'0';
    }
    const auto num = [&](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i)
            v = v * 10 + digits[i];
        return v;
    };
    const int hour = num(8, 2), minute = num(10, 2), sec = num(12, 2);
    if (hour > 23 || minute > 59 || sec > 59)
        return false;
    ymd = num(0, 8);
    second = hour * 3600 + minute * 60 + sec;
    return true;
}

// The stored form 'YYYY-MM-DD HH:MM:SS' read directly: a screen of the history formats hundreds
// of dates, and the general parser costs more than the formatting.
bool parse_stored(QStringView s, QDate& date, QTime& time)
{
    int ymd = 0;
    int second = 0;
    if (!stored_parts(s, ymd, second))
        return false;
    date = QDate(ymd / 10000, ymd / 100 % 100, ymd % 100);
    time = QTime::fromMSecsSinceStartOfDay(second * 1000);
    return date.isValid();
}

QDateTime stored_date(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString text = v.toString();
    QDate date;
    QTime time;
    // As UTC, so the wall time stored is shown as it is, also one that a change of clocks skips.
    if (parse_stored(text, date, time))
        return QDateTime(date, time, Qt::UTC);
    return platform::db::parseDateText(text);
}

const QLocale& system_locale()
{
    static const QLocale loc = [] {
        QLocale l = QLocale::system();
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return loc;
}

// The system's long time form without a zone name: the stored times carry none.
QString long_time_format()
{
    QString f = QLocale::system().timeFormat(QLocale::LongFormat);
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

const QString kNotScreen = QStringLiteral("(m.tw_recipient <> 'twpscreen')");

// This run's rows, by their transaction numbers: a handful against the history the file keeps.
// SQLite, told nothing (or only how many rows each value of a Boolean holds), takes the range for
// a quarter of the table and prefers walking the history by a Boolean's index, or by the date's to
// spare a sort; told how few rows the range holds, it reads them by tw_transaction_index and sorts
// them. The likelihood changes no result.
const QString kThisRun = QStringLiteral("likelihood(m.tw_transaction > ?, 0.000001)");

}  // namespace

QString date_text(const QVariant& stored)
{
    // The stored form, as almost every cell holds it, goes through two caches: the date's text
    // (a copy or a print goes down the history in order, so a date repeats thousands of times
    // and the last one is kept) and the time's text of each second of the day. A copy of the
    // whole history formats two dates a row, so this is one of its main costs. The format has
    // the date's part, a blank and the time's part, so the two texts joined are what the whole
    // format makes.
    if (stored.metaType().id() == QMetaType::QString) {
        const QString text = stored.toString();
        int ymd = 0;
        int second = 0;
        if (stored_parts(text, ymd, second)) {
            thread_local int last_ymd = -1;
            thread_local QString last_date;
            const QLocale& loc = system_locale();
            if (ymd != last_ymd) {
                // Rows out of date order (another sort, or the requested and sent dates of one
                // row) find the dates seen before here.
                thread_local QHash<int, QString> dates;
                auto d = dates.constFind(ymd);
                if (d == dates.constEnd()) {
                    const QDate date(ymd / 10000, ymd / 100 % 100, ymd % 100);
                    if (date.isValid()) {
                        static const QString date_format = loc.dateFormat(QLocale::ShortFormat);
                        if (dates.size() > 100000)
                            dates.clear();
                        d = dates.insert(ymd, loc.toString(date, date_format));
                    }
                }
                if (d != dates.constEnd()) {
                    last_date = *d;
                    last_ymd = ymd;
                }
            }
            if (ymd == last_ymd) {
                if (second == 0)
                    return last_date;
                thread_local std::vector<QString> times(24 * 60 * 60);
                QString& time = times[size_t(second)];
                if (time.isNull()) {
                    static const QString time_format = long_time_format();
                    time = loc.toString(QTime::fromMSecsSinceStartOfDay(second * 1000), time_format);
                }
                return last_date + QLatin1Char(' ') + time;
            }
        }
    }
    const QDateTime dt = stored_date(stored);
    if (!dt.isValid())
        return {};
    const QLocale& loc = system_locale();
    static const QString date_format = loc.dateFormat(QLocale::ShortFormat);
    static const QString date_time_format = date_format + QLatin1Char(' ') + long_time_format();
    if (dt.time() == QTime(0, 0))
        return loc.toString(dt.date(), date_format);
    return loc.toString(dt, date_time_format);
}

QString day_number_text(const QVariant& stored)
{
    const QDateTime dt = stored_date(stored);
    if (!dt.isValid())
        return QStringLiteral("0");
    const double days = double(QDate(1899, 12, 30).daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    return system_locale().toString(days, 'g', 15);
}

QString clean_message(const QString& text)
{
    // Most messages are one line: they are handed on as they are, not copied (a copy of the
    // whole history cleans every message).
    const auto breaks = [](QChar c) { return c == u'\t' || c == u'\r' || c == u'\n'; };
    if (std::none_of(text.begin(), text.end(), breaks))
        return text;
    QString out = text;
    for (QChar& c : out)
        if (breaks(c))
            c = u' ';
    return out;
}

QString status_word(bool sent, bool error, bool scheduled)
{
    if (sent)
        return error ? QStringLiteral("Failed") : QStringLiteral("Successful");
    return scheduled ? QStringLiteral("Pending") : QStringLiteral("Scheduled");
}

QString view_condition(ViewKind kind)
{
    switch (kind) {
    case ViewKind::Bad: return QStringLiteral("(m.tw_error <> 0) AND (%1) AND ").arg(kThisRun) + kNotScreen;
    case ViewKind::Pending:
        return QStringLiteral("(m.tw_scheduled <> 0) AND (m.tw_sent = 0) AND (m.tw_error = 0) AND (%1) AND ")
                   .arg(kThisRun)
            + kNotScreen;
    case ViewKind::Sent:
        return QStringLiteral("(m.tw_sent <> 0) AND (m.tw_error = 0) AND (%1) AND ").arg(kThisRun) + kNotScreen;
    case ViewKind::Scheduled:
        return QStringLiteral("(m.tw_scheduled = 0) AND (m.tw_sent = 0) AND (m.tw_error = 0) AND ") + kNotScreen;
    case ViewKind::History: return {};
    }
    return {};
}

core::TableQuery view_query(ViewKind kind, long startup_mark)
{
    const auto date_column = [](const QString& title, const QString& sql, bool hidden, bool as_number) {
        TableColumn c{title, sql, SortKind::Date, hidden, {}};
        c.display = as_number ? [](const QVariant& v) -> QVariant { return day_number_text(v); }
                              : [](const QVariant& v) -> QVariant { return date_text(v); };
        return c;
    };
    const auto text_column = [](const QString& title, const QString& sql) {
        return TableColumn{title, sql, SortKind::Text, false, {}};
    };
    TableColumn message{QStringLiteral("Message"), QStringLiteral("m.tw_message"), SortKind::Text, false, {}};
    message.display = [](const QVariant& v) -> QVariant { return clean_message(v.toString()); };
    message.one_line = true;

    core::TableQuery q;
    q.from = QStringLiteral("tw_messages m");
    q.unique_column = 0;
    q.slice = QStringLiteral("m.rowid");
    const ViewSpec& spec = view_spec(kind);
    q.procedure = QStringLiteral("Procedure: %1 %2")
                      .arg(QLatin1String(spec.name),
                           kind == ViewKind::History ? QStringLiteral("activate") : QStringLiteral("refresh_button"));

    if (kind == ViewKind::History) {
        // The full name when the directory has the short name, else the short name; then ":" and
        // the pin of every row whose pin is not blank (holds more than blanks: SQLite's own
        // replace tells that without a call of our Trim for every row of a long read).
        const QString to = QStringLiteral(
            "(COALESCE((SELECT COALESCE(r.tw_full_name, '') FROM tw_recipients r WHERE r.tw_name = m.tw_recipient "
            "LIMIT 1), m.tw_recipient, '') & CASE WHEN replace(COALESCE(m.tw_pin, ''), ' ', '') <> '' THEN ':' & m.tw_pin ELSE '' END)");
        const QString status = QStringLiteral(
            "(CASE WHEN m.tw_sent <> 0 AND m.tw_error <> 0 THEN 'Failed' WHEN m.tw_sent <> 0 THEN 'Successful' "
            "WHEN m.tw_scheduled <> 0 THEN 'Pending' ELSE 'Scheduled' END)");
        TableColumn sent_to = text_column(QStringLiteral("Sent To"), to);
        // A search reads the directory's full names once rather than once a row.
        q.lookups = {{QStringLiteral("twp_full_name"),
                      QStringLiteral("SELECT tw_name, COALESCE(tw_full_name, '') FROM tw_recipients ORDER BY rowid")}};
        sent_to.search_sql = QStringLiteral(
            "(COALESCE(twp_full_name(m.tw_recipient), m.tw_recipient, '') & CASE WHEN replace(COALESCE(m.tw_pin, ''), ' ', '') <> '' "
            "THEN ':' & m.tw_pin ELSE '' END)");
        q.columns = {
            {QStringLiteral("Message ID"), QStringLiteral("m.tw_message_id"), SortKind::Number, true, {}},
            date_column(QStringLiteral("Requested"), QStringLiteral("m.tw_date_time_requested"), false, false),
            date_column(QStringLiteral("Sent"), QStringLiteral("m.tw_date_time_sent"), false, false),
            text_column(QStringLiteral("Status"), status),
            sent_to,
            text_column(QStringLiteral("Sent From"), QStringLiteral("COALESCE(m.tw_from, '')")),
            message,
            date_column(QStringLiteral("Requested as Float"), QStringLiteral("m.tw_date_time_requested"), true, true),
            date_column(QStringLiteral("Sent as Float"), QStringLiteral("m.tw_date_time_sent"), true, true),
        };
        return q;
    }

    // The full name, with ":" and the message's pin for an ad-hoc recipient; a short name the
    // directory does not have shows as it is, without a pin.
    const QString to = QStringLiteral(
        "COALESCE((SELECT COALESCE(r.tw_full_name, '') & CASE WHEN r.tw_ad_hoc <> 0 THEN ':' & COALESCE(m.tw_pin, '') ELSE '' END "
        "FROM tw_recipients r WHERE r.tw_name = m.tw_recipient LIMIT 1), m.tw_recipient, '')");
    const QString date_field = kind == ViewKind::Sent ? QStringLiteral("m.tw_date_time_sent")
                                                      : QStringLiteral("m.tw_date_time_requested");
    q.columns = {
        {QStringLiteral("Message Id"), QStringLiteral("m.tw_message_id"), SortKind::Number, true, {}},
        date_column(QLatin1String(spec.date_title), date_field, false, false),
        text_column(QStringLiteral("Sent To"), to),
        message,
        date_column(QLatin1String(spec.float_title), date_field, true, true),
    };
    q.where = view_condition(kind);
    if (kind != ViewKind::Scheduled)
        q.params = {qlonglong(startup_mark)};
    return q;
}

}  // namespace views
