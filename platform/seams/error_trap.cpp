/*
 * Holds the process's error policy and the fallback one, which prints the error and ends the
 * program, so trapped() never retries under it.
 */
#include "platform/seams/error_trap.h"

#include "platform/seams/program_exit.h"

#include <cstdio>

namespace platform {

namespace {

class HaltPolicy : public ErrorPolicy {
public:
    void report(const QString& procedure, const TwError& e, RetryState&) override
    {
        std::fprintf(stderr, "Error #%d %s in %s\n", e.number(), qPrintable(e.description()), qPrintable(procedure));
        end_program(1);
    }
};

HaltPolicy g_halt;
ErrorPolicy* g_policy = &g_halt;

}  // namespace

void ErrorPolicy::warn(const QString& procedure, const QString& text)
{
    std::fprintf(stderr, "%s in %s\n", qPrintable(text), qPrintable(procedure));
}

ErrorPolicy& errorPolicy() { return *g_policy; }
void setErrorPolicy(ErrorPolicy* p) { g_policy = p ? p : &g_halt; }

TwError asTwError(const std::exception& e)
{
    // A TwError keeps its number and text; any other exception becomes 51, just below the 52..76
    // file errors, so policies see a program error.
    if (auto* tw = dynamic_cast<const TwError*>(&e))
        return *tw;
    return TwError(51, QStringLiteral("Internal error: ") + QString::fromUtf8(e.what()));
}

}  // namespace platform
