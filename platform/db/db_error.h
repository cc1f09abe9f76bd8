#pragma once
// Database errors carry one of a few conditions the error handlers decide on, and a number in
// the 3000 range so the handlers' retry lists keep working:
//   Locked (busy, locked file/table/row)  3260  retried
//   DiskIO (disk or I/O failure)          3043  retried
//   WrongPassword                         3031
//   MissingTable                          3078
//   MissingField                          3265
//   FieldTooSmall (text longer than its field)  3163
//   NotADatabase (unrecognised/corrupt file)    3343
//   Other                                 3001 (syntax and anything else)
#include "platform/seams/tw_error.h"

namespace platform::db {

enum class Condition { Locked, DiskIO, WrongPassword, MissingTable, MissingField, FieldTooSmall, NotADatabase, Other };

int numberFor(Condition c);

class DbError : public platform::TwError {
public:
    DbError(Condition c, const QString& description) : platform::TwError(numberFor(c), description), m_condition(c) {}
    Condition condition() const { return m_condition; }

private:
    Condition m_condition;
};

}  // namespace platform::db
