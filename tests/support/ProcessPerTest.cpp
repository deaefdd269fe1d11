/*
 * Runs each selected test in a child process of this same program, one after another, and sums up
 * the results. The parent lists the tests through a first child, then starts one child per test
 * with a filter naming just that test. Such a child comes through the same entry point, sees the
 * single name and gets nullopt, which is what ends the recursion. The flags and argv are read as
 * InitGoogleTest leaves them, so it must have run before.
 */
#include "support/ProcessPerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testenv {
namespace {

// A filter that names one test and nothing else ("Suite.Name").
bool namesOneTest(const std::string& filter)
{
    // The test for a dot comes first and also keeps front() from an empty filter. "A.b" passes;
    // "A.*", "A.b:C.d" and "-A.b" do not.
    return filter.find('.') != std::string::npos && filter.find_first_of("*?:") == std::string::npos
        && filter.front() != '-';
}

// Starts this program again with the arguments and waits for it; its exit
// status (128 + the signal when one ended it, -1 when it did not start).
// Its standard output goes to `output` when one is given.
int runThisProgram(const std::vector<std::string>& arguments, std::string* output = nullptr)
{
    std::vector<char*> argv;
    // The pointers borrow from `arguments`, which must stay unchanged until the spawn.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    // Close-on-exec leaves the child only the copy made on its standard output, as dup2 clears the
    // flag there.
    if (output && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // Text still buffered here would otherwise appear after the child's own output.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed first, or the read never sees the end of the output.
    // Reading comes before waitpid because a child blocked on a full pipe would never exit. After
    // a failed spawn no writer is left, so the loop ends at once.
    if (output) {
        ::close(pipeEnds[1]);
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0)
                output->append(buffer, std::size_t(got));
        ::close(pipeEnds[0]);
    }
    if (spawned != 0)
        return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by signal 9 gives 137, so a crash counts as a failure like any non-zero exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The full names of the selected tests, in the program's order, as
// --gtest_list_tests gives them: "Suite." lines, then the suite's tests
// indented (parameters follow a "#").
std::vector<std::string> selectedTests(const std::string& program, const std::vector<std::string>& passed)
{
    std::vector<std::string> arguments{program, "--gtest_list_tests"};
    arguments.insert(arguments.end(), passed.begin(), passed.end());
    std::string listing;
    if (runThisProgram(arguments, &listing) != 0)
        return {};
    std::vector<std::string> tests;
    std::string suite;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        const std::string line = listing.substr(start, end - start);
        start = end + 1;
        // The search starts after the indent, so the indent stays in `name`: "  Works/0  #
        // GetParam() = 5" becomes "  Works/0".
        const std::string name = line.substr(0, line.find_first_of(" #", line.find_first_not_of(' ')));
        if (line.empty() || name.find_first_not_of(' ') == std::string::npos)
            continue;
        if (line.front() != ' ')
            suite = name; // ends with "."
        else if (!suite.empty())
            tests.push_back(suite + name.substr(name.find_first_not_of(' ')));
    }
    return tests;
}

} // namespace

std::optional<int> runEachTestInItsOwnProcess(int argc, char** argv)
{
    const std::string filter = GTEST_FLAG_GET(filter);
    const int repeat = GTEST_FLAG_GET(repeat);
    if (namesOneTest(filter) && repeat == 1)
        return std::nullopt;

    // What reaches every child besides its test: the arguments that are not
    // Google Test's (InitGoogleTest took those out of argv).
    std::vector<std::string> passed;
    // Without this flag a child would pass over a DISABLED_ test even when its filter names it.
    if (GTEST_FLAG_GET(also_run_disabled_tests))
        passed.push_back("--gtest_also_run_disabled_tests");
    for (int i = 1; i < argc; ++i)
        passed.push_back(argv[i]);
    std::vector<std::string> listed = passed;
    listed.push_back("--gtest_filter=" + filter);
    std::vector<std::string> tests = selectedTests(argv[0], listed);
    // A failed listing also gives an empty list and ends here when one round is asked for.
    if (tests.size() <= 1 && repeat == 1)
        return std::nullopt;

    int seed = GTEST_FLAG_GET(random_seed);
    // Gives a seed from 1 to 99999, printed below so that the order can be had again.
    if (seed == 0)
        seed = int(std::time(nullptr) % 99999) + 1;
    std::vector<std::string> failed;
    int runs = 0;
    // A negative repeat goes on without end and never reaches the summary.
    for (int round = 0; repeat < 0 || round < repeat; ++round) {
        if (GTEST_FLAG_GET(shuffle)) {
            std::printf("Note: each test in a process of its own, in an order shuffled with the seed %d\n",
                        seed + round);
            // Each round shuffles the order the last one left, so repeating round 2 means starting
            // from the first round's seed.
            std::shuffle(tests.begin(), tests.end(), std::mt19937(unsigned(seed + round)));
        }
        for (const std::string& test : tests) {
            // The explicit repeat overrides a GTEST_REPEAT in the inherited environment, which
            // would keep the child from running the test itself.
            std::vector<std::string> arguments{argv[0], "--gtest_filter=" + test, "--gtest_repeat=1"};
            arguments.insert(arguments.end(), passed.begin(), passed.end());
            ++runs;
            if (runThisProgram(arguments) != 0)
                failed.push_back(test + (repeat == 1 ? std::string() : " (round " + std::to_string(round + 1) + ")"));
        }
    }
    std::printf("[==========] %d tests run, each in a process of its own: %zu failed\n", runs, failed.size());
    for (const std::string& test : failed)
        std::printf("[  FAILED  ] %s\n", test.c_str());
    std::fflush(stdout);
    return failed.empty() ? 0 : 1;
}

} // namespace testenv
