/*
 * Ends the process with the given code, or throws ProgramExit carrying it while
 * setEndProgramThrows(true) is in force.
 */
#include "platform/seams/program_exit.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
bool g_throws = false;
}

void setEndProgramThrows(bool throws) { g_throws = throws; }
bool endProgramThrows() { return g_throws; }

void end_program(int code)
{
    if (g_throws)
        throw ProgramExit(code);
    std::fflush(nullptr);
    std::exit(code);
}

}  // namespace platform
