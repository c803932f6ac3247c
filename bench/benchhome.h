#pragma once

// The GnuPG home a benchmark works in. A timing run works in the home given with --homedir and
// says so; without one, a benchmark that times the engine's keys refuses to start, and one that
// brings hand-made keys works in an empty home of its own, removed at the end. It never falls
// back to $GNUPGHOME or ~/.gnupg: those hold the user's own keys and configuration. The quick
// check (--quick) runs under the test runner, in the runner's home (bench/CMakeLists.txt).

#include <QString>

#include <memory>

namespace Bench {

class BenchHome
{
public:
    enum Source {
        Given, // --homedir DIR, required
        GivenOrOwn, // --homedir DIR, else an empty home of its own
        TestRunner, // --quick: the runner's $GNUPGHOME
    };

    // Points GNUPGHOME at the home and prints which it is on stderr. `given` is --homedir's
    // value (empty when not given).
    BenchHome(const char *program, Source source, const QString &given);
    ~BenchHome();
    BenchHome(const BenchHome &) = delete;
    BenchHome &operator=(const BenchHome &) = delete;

    // False when there is no home to work in; the message has been printed.
    bool isValid() const;
    // Whether the keys come from the home (not from the benchmark's hand-made ones).
    bool isGiven() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Bench
