#pragma once
// How values travel between Qt and the file: binding parameters, reading columns back by their
// declared type, and the column declarations the field types become.
#include "platform/db/table_def.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

struct sqlite3_stmt;
struct sqlite3_value;

namespace platform::db {

// Stored text of a date alone ('yyyy-mm-dd 00:00:00') and a time alone ('1899-12-30 hh:mm:ss').
QString dateOnlyToStorage(const QDate& d);
QString timeToStorage(const QTime& t);
// A date given as text: the stored form, or the m/d/yyyy h:m:s form of a date literal.
QDateTime parseDateText(const QString& s);

// A value as the declared type of a PARAMETERS entry wants it ("long", "bit", "datetime", ...).
QVariant coerceToParameterType(const QVariant& v, const QString& type);
// The value as it is stored: true -> -1, dates -> text, invalid -> null.
QVariant storageValue(const QVariant& v);
// Binds v to parameter index (1-based). A LIKE pattern gets its wildcards translated.
void bindValue(sqlite3_stmt* st, int index, const QVariant& v, bool likePattern = false);

// Column col of the current row, by its declared type: BOOLEAN reads -1/0/Null as bool, DATETIME
// as QDateTime, Null as an invalid QVariant.
QVariant columnValue(sqlite3_stmt* st, int col);
// The same with the declared type looked up once per statement rather than once per value.
enum class ColumnKind { Plain, Boolean, Date };
ColumnKind columnKind(sqlite3_stmt* st, int col);
QVariant columnValue(sqlite3_stmt* st, int col, ColumnKind kind);
// A function argument as a QVariant (no declared type: integers, reals, texts, blobs, null).
QVariant argumentValue(sqlite3_value* v);

// Column definition for CREATE TABLE / ADD COLUMN, and the way back from a declared type.
QString columnDeclaration(const FieldDef& f);
FieldInfo fieldFromDeclaration(const QString& name, const QString& declaredType, bool primaryKey);

QString quoteName(const QString& name);

// The column a record set or cursor answers to `name`: its field name without regard to case, or
// for a dotted name the qualified "m.tw_name" form; -1 when none.
int fieldIndex(const QStringList& names, const QStringList& qualified, const QString& name);
// The error of reading a field the set does not hold.
[[noreturn]] void raiseMissingField(const QString& name);

}  // namespace platform::db
