#pragma once
// Every test leaves the process's seams (clock, waiter, prompter, error policy, how the program
// ends) as it found them: one left pointing at a fixture's member dangles once the fixture is gone,
// and the next test of the same program would use it. Checked after each test, which fails when
// it did not put them back.
namespace twtest {

void installSeamCheck();

}  // namespace twtest
