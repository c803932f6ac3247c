#pragma once

// A test program started by hand, as QtTest programs are while one works on them, runs the way
// ctest runs it: under tests/support/run-test.sh, in a temporary home of its own with a copy of
// the fixture home where the test has one, and with its agents stopped at the end. Without this,
// a test that reaches the engine would work in the shell's GNUPGHOME, else in ~/.gnupg: the
// user's own keys and configuration.
//
// tests/CMakeLists.txt compiles a small source into every test program that calls this during
// static initialisation, with the runner, the runner's arguments, the environment and the
// fixture command that ctest uses for that test. When the program runs under the runner (the
// runner's variables name the folder the runner made for this run, with the run's token in it,
// and the engine home and HOME lie inside it) it does nothing; else it makes the fixture home if
// it is missing or stale and replaces the process by the runner, which starts the program again
// with the same arguments. It never returns when it cannot do so: the program ends with a
// message that says why.
//
// A program that is a test only when started with certain arguments (a benchmark's --quick
// check) names them as testArguments: started without them, it is left to its own main.

#include <initializer_list>

namespace Vemo::Test {

// Returns true (for a static initialiser) when the program goes on: it already runs under the
// runner, or it was started without its test arguments.
bool runUnderTestRunner(const char *runner, std::initializer_list<const char *> runnerArguments,
    std::initializer_list<const char *> environment, std::initializer_list<const char *> fixtureCommand,
    std::initializer_list<const char *> testArguments);

} // namespace Vemo::Test
