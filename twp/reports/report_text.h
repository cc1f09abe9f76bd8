#pragma once
// The text forms every report shares: dates in the regional forms, the signed and fixed number
// texts, the status and the repeat split of a message, and the records of a report text file.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <variant>
#include <vector>

namespace reports {

// The regional settings the date texts follow (the default locale: the system's unless a test
// chose another).
QLocale report_locale();

// The short date, a blank and the long time; the short date alone at midnight; the long time alone
// for a time without a date (1899-12-30). An empty text for no value.
QString date_text(const QVariant& value);
QString date_text(const QDateTime& value);
QString short_date_text(const QDateTime& value);

// A point as the decimal separator, at most 15 significant digits, no trailing zeros, no 0 before
// the point of a value between -1 and 1, a blank in front of a value that is zero or positive.
QString signed_text(double value);
// The regional decimal separator, exactly two decimals, no digit grouping.
QString fixed_text(double value);

// "Failed" or "Successful".
QString status_text(bool error);

struct RepeatSplit {
    double days = 0;
    double hours = 0;
    double minutes = 0;
};
RepeatSplit split_repeat(double minutes);

// One value of a record of a report text file.
struct Null {};
using FileValue = std::variant<Null, QString, qint64, bool, QDateTime>;
using Record = std::vector<FileValue>;

// A database field written without conversion: its own kind (a missing value is Null).
FileValue field_value(const QVariant& v);
// A text formed from a field: Null when the field has no value, else the text.
FileValue text_or_null(const QVariant& field, const QString& text);

// The record as one line without its line end: texts in double quotes (nothing doubled), numbers
// bare, #TRUE#/#FALSE#, #yyyy-mm-dd hh:mm:ss# (date or time alone when the other part is empty),
// #NULL#.
QString encode_record(const Record& record);

}  // namespace reports
