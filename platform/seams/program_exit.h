#pragma once
// Ending the program "at once" (a fatal error, a refused start). In the programs this leaves
// through exit(); tests install a hook that throws ProgramExit so the halt can be observed.
#include <stdexcept>
#include <functional>

namespace platform {

struct ProgramExit : std::runtime_error {
    explicit ProgramExit(int c) : std::runtime_error("program exit"), code(c) {}
    int code;
};

[[noreturn]] void end_program(int code);

// Tests: make end_program throw ProgramExit instead of ending the process.
void setEndProgramThrows(bool throws);
bool endProgramThrows();

}  // namespace platform
