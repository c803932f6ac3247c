// Forks many times from a process whose other threads allocate hard, and allocates in each child
// before it exits, as libassuan does between gpgme's fork and exec of the engine. A sanitizer
// runtime that does not lock its allocator around fork leaves a child waiting for ever for a lock
// that a thread of the parent held at the moment of fork. Fails at the first such child.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

void allocateHard(const std::atomic<bool> &stop)
{
    // More blocks of one size than a thread's cache holds, so that every round refills it from
    // the shared allocator, under that size's lock.
    std::vector<void *> held(8192, nullptr);
    while (!stop.load(std::memory_order_relaxed)) {
        for (void *&p : held) {
            p = std::malloc(48);
        }
        for (void *p : held) {
            std::free(p);
        }
    }
}

// Waits for the child; false when it has not ended after `limit` (it is then killed).
bool ended(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        usleep(500);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const int forks = argc > 1 ? std::atoi(argv[1]) : 200;
    // A child that ends does so in milliseconds; the limit only tells a hung one from a slow
    // machine, and grows with the suite's time factor.
    const char *factor = std::getenv("VEMO_TEST_TIME_FACTOR");
    const double scale = factor && std::atof(factor) > 0 ? std::atof(factor) : 1.0;
    const auto childLimit = std::chrono::milliseconds(static_cast<long long>(30000 * scale));
    std::atomic<bool> stop {false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back(allocateHard, std::cref(stop));
    }
    int hung = 0;
    int forked = 0;
    for (; forked < forks && hung == 0; ++forked) {
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            break;
        }
        if (pid == 0) {
            std::vector<void *> blocks(4096, nullptr);
            for (void *&p : blocks) {
                p = std::malloc(48);
            }
            setenv("VEMO_FORK_SAFETY", "child", 1);
            _exit(0);
        }
        if (!ended(pid, childLimit)) {
            ++hung;
        }
    }
    stop = true;
    for (auto &t : threads) {
        t.join();
    }
    if (hung) {
        std::fprintf(stderr,
            "a child forked while other threads allocated did not end (fork %d of %d): the sanitizer runtime "
            "does not lock its allocator around fork, so forked engine processes can hang; build with "
            "clang-19 and libclang-rt-19-dev (tools/run-tests does)\n",
            forked, forks);
        return 1;
    }
    std::printf("%d children forked while other threads allocated, each ended\n", forked);
    return 0;
}
