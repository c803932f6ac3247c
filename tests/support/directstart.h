#pragma once

// A test program started by hand, as QtTest programs are while one works on them, runs the way
// ctest runs it: under tests/support/run-test.sh, in a temporary home of its own with a copy of
// the fixture home where the test has one, and with its agents stopped at the end. Without this,
// a test that reaches the engine would work in the shell's GNUPGHOME, else in ~/.gnupg: the
// user's own keys and configuration.
//
// tests/CMakeLists.txt compiles a small source into every test program that calls this during
// static initialisation, with the runner, the runner's arguments, the environment and the
// fixture command that ctest uses for that test. When the runner's environment (VEMO_TEST_TMP)
// is present it does nothing; else it makes the fixture home if it is missing or stale and
// replaces the process by the runner, which starts the program again with the same arguments.
// It never returns when it cannot do so: the program ends with a message that says why.

#include <initializer_list>

namespace Vemo::Test {

// Returns true (for a static initialiser) when the program already runs under the runner.
bool runUnderTestRunner(const char *runner, std::initializer_list<const char *> runnerArguments,
    std::initializer_list<const char *> environment, std::initializer_list<const char *> fixtureCommand);

} // namespace Vemo::Test
