#pragma once

// A private GnuPG engine home for one test: a fresh copy of the fixture home
// ($VEMO_FIXTURE_HOME, see tests/fixture/README.md) or an empty home, below $VEMO_TEST_TMP
// (else /tmp) with a short path, because gpg-agent puts its sockets into the home and socket
// paths are limited to about 108 bytes.
//
// The destructor stops the home's agents (gpgconf --kill all) and removes the folder.
//
// makeCurrent() points GNUPGHOME at the home. GPGME reads the home directory once, at its first
// use in the process, and keeps it: make the home current before the first gpgme call (and
// before GpgME::initializeLibrary() to be safe), or pass the path explicitly (e.g. to gpgconf
// or a context's engine info). A second home made current later is seen only by new engine
// processes that read GNUPGHOME themselves, not by gpgme's cached directory queries.

#include <QString>

#include <memory>

namespace Vemo::Test {

class GnupgHome
{
public:
    enum Kind {
        FixtureCopy, // a copy of $VEMO_FIXTURE_HOME
        Empty, // a new, empty home (with gpg-agent.conf allowing loopback pinentry)
    };

    explicit GnupgHome(Kind kind = FixtureCopy);
    ~GnupgHome();
    GnupgHome(const GnupgHome &) = delete;
    GnupgHome &operator=(const GnupgHome &) = delete;

    // False when the folder could not be made or the fixture is missing; errorString() says why.
    bool isValid() const;
    QString errorString() const;

    QString path() const;
    // Sets GNUPGHOME to path(); the previous value comes back at destruction.
    void makeCurrent();

    // Stops gpg-agent, dirmngr and scdaemon of this home now (the destructor does it too).
    void killAgents() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo::Test
