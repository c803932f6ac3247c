#include "support/directstart.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// QtTest's "-o FILE[,FORMAT]" with FILE relative to where the program was started, made absolute:
// under the runner the program works in the run's folder, which is removed at the end.
std::string outputFromHere(const std::string &argument)
{
    char here[PATH_MAX];
    if (argument.empty() || argument[0] == '/' || argument.compare(0, 2, "-,") == 0 || argument == "-"
        || !getcwd(here, sizeof here)) {
        return argument;
    }
    return std::string(here) + "/" + argument;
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

// A folder or file that only this user can have made and changed (not a link to one elsewhere).
bool ownedAndPrivate(const std::string &path, mode_t type)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type && info.st_uid == getuid()
        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string realPath(const char *path)
{
    char resolved[PATH_MAX];
    return path && *path && realpath(path, resolved) ? std::string(resolved) : std::string();
}

// Whether this process runs under the runner: the runner's variables name a folder the runner
// made for this very run (ours, private, with the marker holding the run's token), and the
// engine home and HOME lie inside it. A variable alone, left in a shell copied from a runner's
// environment, proves nothing. Says why not when the variables are there but do not hold.
bool underTheRunner(std::string *why)
{
    const char *folder = std::getenv("VEMO_TEST_TMP");
    if (!folder || !*folder) {
        return false;
    }
    const std::string base = realPath(folder);
    const char *token = std::getenv("VEMO_TEST_RUN");
    std::string marker;
    if (!base.empty() && ownedAndPrivate(base, S_IFDIR) && ownedAndPrivate(base + "/.vemo-run", S_IFREG)) {
        std::ifstream in(base + "/.vemo-run");
        std::getline(in, marker);
    }
    if (base.empty() || marker.empty() || !token || marker != token) {
        *why = std::string("VEMO_TEST_TMP=") + folder + " is not the folder of a running test run";
        return false;
    }
    const auto inside = [&base](const std::string &path) {
        const std::string resolved = realPath(path.c_str());
        return resolved.compare(0, base.size() + 1, base + "/") == 0;
    };
    // The homes a test writes into: the engine's, HOME, and the per-user folders Qt and the
    // engine prefer to HOME where they are set (a test's settings, caches, sockets).
    for (const char *variable : {"GNUPGHOME", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
             "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_DIRS"}) {
        const char *value = std::getenv(variable);
        const bool mayBeUnset = variable[0] == 'X';
        if (!value && mayBeUnset) {
            continue;
        }
        std::stringstream list(value ? value : "");
        std::string path;
        bool ok = value && *value;
        while (ok && std::getline(list, path, ':')) {
            ok = inside(path);
        }
        if (!ok) {
            *why = std::string(variable) + " is not inside the test run's folder " + base;
            return false;
        }
    }
    return true;
}

} // namespace

bool Vemo::Test::runUnderTestRunner(const char *runner, std::initializer_list<const char *> runnerArguments,
    std::initializer_list<const char *> environment, std::initializer_list<const char *> fixtureCommand,
    std::initializer_list<const char *> testArguments)
{
    const std::vector<std::string> arguments = ownArguments();
    for (const char *wanted : testArguments) {
        if (std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(), wanted) == arguments.end()) {
            return true;
        }
    }
    std::string why;
    if (underTheRunner(&why)) {
        return true;
    }
    if (!why.empty()) {
        std::fprintf(stderr, "%s: the runner's variables are ignored: %s\n", ownProgram().c_str(), why.c_str());
    }
    if (fixtureCommand.size() > 0) {
        makeFixture(fixtureCommand);
    }
    for (const char *variable : environment) {
        putenv(const_cast<char *>(variable));
    }
    const std::string program = ownProgram();
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(runner));
    for (const char *argument : runnerArguments) {
        argv.push_back(const_cast<char *>(argument));
    }
    argv.push_back(const_cast<char *>("--"));
    argv.push_back(const_cast<char *>(program.c_str()));
    std::vector<std::string> passed(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    for (size_t i = 1; i < passed.size(); ++i) {
        if (passed[i - 1] == "-o") {
            passed[i] = outputFromHere(passed[i]);
        }
    }
    for (const std::string &argument : passed) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::fprintf(stderr, "%s: started without the test runner; running under %s in a home of its own\n",
        program.c_str(), runner);
    std::fflush(stderr);
    execv(runner, argv.data());
    refuse("the runner cannot be started", std::string(runner) + ": " + std::strerror(errno));
}
