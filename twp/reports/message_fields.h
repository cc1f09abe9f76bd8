#pragma once
// A tw_messages row as the message reports read it, the recipients' names they show, and the
// range and filter conditions of their queries (values always bound, never written into the text).
#include "twp/reports/report_options.h"
#include "twp/reports/report_text.h"
#include "twp/reports/stored_dates.h"

#include <QHash>
#include <QSet>
#include <QVariant>
#include <vector>

namespace platform::db {
class Cursor;
class Database;
}

namespace reports {

// The dates (requested, sent, stop) are what their date() and time() say, the wall clock's: the
// zone a QDateTime of them carries means nothing (see stored_dates.h).
struct MessageFields {
    QString recipient;
    QVariant pin;
    QVariant message;
    QVariant carrier;
    QVariant requested;
    QVariant sent;
    bool error = false;
    double interval = 0;
    QVariant stop;

    QString status() const { return status_text(error); }
    QString pin_text() const { return pin.toString(); }
    // The text as print rows carry it, and as a file holds it (control characters as blanks).
    QString print_message() const { return message.toString(); }
    FileValue file_message() const;
};

// Reads the MessageFields of row after row: the fields' columns found once for the columns a
// read has, the dates through StoredDates. The read's statement selects tw_messages.* and
// stored_dates_sql() of tw_messages.
class MessageReader {
public:
    MessageFields read(const platform::db::Cursor& c);

private:
    void find_columns(const platform::db::Cursor& c);
    QVariant date(const platform::db::Cursor& c, int field);

    QStringList m_names;  // the field names the columns were found for
    std::vector<int> m_columns;  // by field, in message_fields.cpp's order
    StoredDates m_dates;
};

// The date fields of a message also selected as their stored texts, for MessageReader:
// ", +<table>.tw_date_time_requested as stored_tw_date_time_requested" and so on.
QString stored_dates_sql(const QString& table);

// The full names of the directory by short name, looked up once each per report.
class DisplayNames {
public:
    explicit DisplayNames(platform::db::Database& db) : m_db(db) {}
    // The full name, or the short name itself when the recipient is not in the directory.
    QString display(const QString& shortName);
    // The display name, a blank and the pin.
    QString column(const MessageFields& m) { return display(m.recipient) + QLatin1Char(' ') + m.pin_text(); }

private:
    platform::db::Database& m_db;
    QHash<QString, QString> m_cache;
};

// The short names the directory holds (lower case), for entries whose recipient may be gone.
QSet<QString> directory_names(platform::db::Database& db);

// " and (tw_error = false)" etc. with the prefix given ("" or "m.").
QString filter_sql(Filter f, const QString& prefix = {});
// "(tw_date_time_requested >= ?) and (tw_date_time_requested <= ?)".
QString range_sql(const QString& prefix = {});

}  // namespace reports
