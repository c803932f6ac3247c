#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/platform/tvaboutcomponent.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The library's child processes of the GnuPG installation other than the key listing.
namespace Vemo {

enum LaunchGpgAgentOptions : int {
    CheckIfRunning = 0, // do nothing when gpg-agent answers
    SkipRunningCheck = 1, // launch without asking the agent first
};

// Starts gpg-agent through gpgconf, at most once a second per thread and not while a launch of the
// same thread is running. A thread whose launches failed six times in a row gives up. In a thread
// without an event loop gpgconf is started detached (without limits). Returns at once.
VEMO_EXPORT void launchGpgAgent(LaunchGpgAgentOptions options = CheckIfRunning);

// Stops every daemon of the engine ("gpgconf --kill all") and then launches gpg-agent again.
// A restart that is still running makes a second call do nothing. For the GUI thread.
VEMO_EXPORT void restartGpgAgent();

// Starts dirmngr detached unless both gpg and gpgsm have it switched off.
VEMO_EXPORT void launchDirmngr();

// GnuPG and Libgcrypt with their installed versions, for an about page; empty when they cannot be
// read. Blocks for up to one second.
VEMO_EXPORT QList<TvAboutComponent> backendComponents();
// "<name> <version>" per component of backendComponents().
VEMO_EXPORT QStringList backendVersionInfo();

// The output of an engine tool as text (local 8-bit encoding).
VEMO_EXPORT QString stringFromGpgOutput(const QByteArray &output);

// True only when gpgv (searched for in searchPaths, or on the system's search path when that is
// empty) started, ended normally and exited with 0 on file and its detached signature (file.sig
// when signature is empty), using keyring when it is not empty. Blocks until gpgv ends.
VEMO_EXPORT bool gpgvVerify(const QString &file, const QString &signature = QString(),
    const QString &keyring = QString(), const QStringList &searchPaths = QStringList());

} // namespace Vemo
