#pragma once
// Every test runs in a process of its own. ctest starts each one alone; a
// test program started with more than one test selected (the whole program,
// a filter with wildcards, --gtest_repeat) starts itself again for each test,
// so that no test sees the settings, files, environment or process-wide state
// another one left behind. The tests run in the program's order, or shuffled
// with --gtest_shuffle (the seed, from --gtest_random_seed or the clock, is
// printed), as many times as --gtest_repeat says; each child's output goes
// where the program's goes, and a summary of the failed ones follows.
//
// Main thread, first thing after testing::InitGoogleTest.

#include <optional>

namespace testenv {

// Nothing when this process is to run its one selected test itself; else the
// tests have run, each in a child, and this is the program's exit status.
std::optional<int> runEachTestInItsOwnProcess(int argc, char** argv);

} // namespace testenv
