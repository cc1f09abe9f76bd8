/*
 * Maps a condition to the number DbError hands its TwError base; Other, or a value cast from
 * outside the enumeration, falls through to 3001.
 */
#include "platform/db/db_error.h"

namespace platform::db {

int numberFor(Condition c)
{
    switch (c) {
    case Condition::Locked: return 3260;
    case Condition::DiskIO: return 3043;
    case Condition::WrongPassword: return 3031;
    case Condition::MissingTable: return 3078;
    case Condition::MissingField: return 3265;
    case Condition::FieldTooSmall: return 3163;
    case Condition::NotADatabase: return 3343;
    case Condition::Other: break;
    }
    return 3001;
}

}  // namespace platform::db
