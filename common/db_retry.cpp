/*
 * Decides by a linear search of a fixed table; a number that is not listed is not retryable.
 */
#include "common/db_retry.h"

#include <algorithm>
#include <array>

namespace common {

namespace {
// Keep the size equal to the number of entries: surplus elements would be zero, making error 0
// retryable.
constexpr std::array<int, 36> kRetryable = {3002, 3006, 3008, 3009, 3024, 3040, 3043, 3044, 3045, 3046, 3050, 3051,
                                            3164, 3186, 3187, 3188, 3189, 3196, 3197, 3202, 3211, 3212, 3218, 3239,
                                            3260, 3261, 3262, 3356, 3465, 3531, 3566, 3572, 3576, 3624, 3733, 3734};
}

bool is_retryable_db_error(int number)
{
    return std::find(kRetryable.begin(), kRetryable.end(), number) != kRetryable.end();
}

}  // namespace common
