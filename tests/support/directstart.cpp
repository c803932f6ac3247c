#include "support/directstart.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs before main (and before Qt), so plain POSIX and stdio only.

namespace {

[[noreturn]] void refuse(const char *what, const std::string &detail)
{
    std::fprintf(stderr,
        "This test program may not use your own GnuPG home, so it runs only under the test runner, "
        "and %s%s%s.\nRun it through ctest, or as: tests/support/run-test.sh [--gnupg FIXTURE_HOME] -- PROGRAM "
        "[ARGS...]\n",
        what, detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stderr);
    _exit(1);
}

std::vector<std::string> ownArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    std::string::size_type start = 0;
    while (start < all.size()) {
        const std::string::size_type end = all.find('\0', start);
        arguments.push_back(all.substr(start, end - start));
        start = end == std::string::npos ? all.size() : end + 1;
    }
    return arguments;
}

std::string ownProgram()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        refuse("this program cannot find its own file", std::strerror(errno));
    }
    return std::string(path, size_t(length));
}

// Runs the fixture command (it returns at once when the fixture home is fresh). Several programs
// started at once take turns, so that only one of them makes the home.
void makeFixture(std::initializer_list<const char *> command)
{
    const std::string home = *(command.end() - 1);
    const std::string lockPath = home + ".lock";
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        refuse("its fixture home cannot be locked", lockPath + ": " + std::strerror(errno));
    }
    std::vector<char *> argv;
    for (const char *argument : command) {
        argv.push_back(const_cast<char *>(argument));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Its output goes to our error channel: the test's own output stays the test's.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        refuse("its fixture home could not be made", home);
    }
    close(lock);
}

} // namespace

bool Vemo::Test::runUnderTestRunner(const char *runner, std::initializer_list<const char *> runnerArguments,
    std::initializer_list<const char *> environment, std::initializer_list<const char *> fixtureCommand)
{
    const char *given = std::getenv("VEMO_TEST_TMP");
    if (given && *given) {
        return true;
    }
    if (fixtureCommand.size() > 0) {
        makeFixture(fixtureCommand);
    }
    for (const char *variable : environment) {
        putenv(const_cast<char *>(variable));
    }
    const std::vector<std::string> arguments = ownArguments();
    const std::string program = ownProgram();
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(runner));
    for (const char *argument : runnerArguments) {
        argv.push_back(const_cast<char *>(argument));
    }
    argv.push_back(const_cast<char *>("--"));
    argv.push_back(const_cast<char *>(program.c_str()));
    for (size_t i = 1; i < arguments.size(); ++i) {
        argv.push_back(const_cast<char *>(arguments[i].c_str()));
    }
    argv.push_back(nullptr);
    std::fprintf(stderr, "%s: started without the test runner; running under %s in a home of its own\n",
        program.c_str(), runner);
    std::fflush(stderr);
    execv(runner, argv.data());
    refuse("the runner cannot be started", std::string(runner) + ": " + std::strerror(errno));
}
