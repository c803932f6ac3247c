#pragma once

// The high-contrast check reads its environment variable once per process, so a test sees it
// switched on only in a process of its own.

namespace Vemo::Test {

// Runs the test function of this test program once more in a child process that has
// VEMO_HIGH_CONTRAST_MODE=1 (its output goes to this one's); the child's exit code, or -1 when it
// did not end normally within a minute.
int runInHighContrast(const char *testFunction);

} // namespace Vemo::Test
