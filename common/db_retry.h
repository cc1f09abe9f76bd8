#pragma once
// The database error numbers both programs' error policies retry rather than halt on: locked or
// busy files, tables and rows, files in use, and disk or network read failures (the database
// layer raises 3260 for a lock and 3043 for a disk failure, see platform/db/db_error.h).
namespace common {

bool is_retryable_db_error(int number);

}  // namespace common
