#pragma once
// How a bench holds its figures to their goals: each figure that has one is judged here, its line
// printed with the verdict ("...: within" or "...: OVER"), and a miss kept; the bench's main ends
// with verdict(), whose answer is its exit code. scripts/bench lists a bench as missed by that code
// alone, so a goal printed any other way would be a goal nobody checks.
#include <cstdarg>
#include <cstdio>

namespace bench {

namespace detail {
struct GoalCount {
    int judged = 0;
    int missed = 0;
};
inline GoalCount& goalCount()
{
    static GoalCount count;
    return count;
}
}  // namespace detail

// Prints the line format makes (without its line end) followed by ": within" or ": OVER", and
// keeps a miss; answers within.
[[gnu::format(printf, 2, 3)]] inline bool judge(bool within, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf(": %s\n", within ? "within" : "OVER");
    std::fflush(stdout);
    ++detail::goalCount().judged;
    if (!within)
        ++detail::goalCount().missed;
    return within;
}

// The bench's closing line and its exit code: 0 when every goal judged was met, 1 when one was
// missed or none was judged at all (a bench that measured nothing met nothing).
inline int verdict(const char* name)
{
    const detail::GoalCount& c = detail::goalCount();
    if (c.judged == 0)
        std::printf("%s: no goal judged: OVER\n", name);
    else if (c.missed > 0)
        std::printf("%s: %d of %d goals missed: OVER\n", name, c.missed, c.judged);
    else
        std::printf("%s: all %d goals: within\n", name, c.judged);
    std::fflush(stdout);
    return c.judged > 0 && c.missed == 0 ? 0 : 1;
}

}  // namespace bench
