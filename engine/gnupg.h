#pragma once

#include <Vemo/vemo_export.h>

#include <QString>
#include <QStringList>

#include <gpgme++/engineinfo.h>
#include <gpgme++/global.h>

#include <string>
#include <vector>

namespace Vemo {

// Facts about the GnuPG installation. Each is found once per process, on first use, and kept:
// later changes of the installation are not seen.

VEMO_EXPORT QString gnupgHomeDirectory();
VEMO_EXPORT QString gnupgPrivateKeysDirectory();
VEMO_EXPORT QString gpgConfPath();
VEMO_EXPORT QString gpgSmPath();
VEMO_EXPORT QString gpgPath();
// The directory of the engine's executables; warns on every call while it is unknown.
VEMO_EXPORT QString gnupgInstallPath();
// The directory of the running application, asked anew on each call.
VEMO_EXPORT QString brelundInstallPath();
// The "paperkey" tool next to the application, else on the search path; empty when not found.
VEMO_EXPORT const QString &paperKeyInstallPath();

// File-name wildcards of the engine's own files and the engine directories worth watching.
VEMO_EXPORT QStringList gnupgFileWhitelist();
VEMO_EXPORT QStringList gnupgFolderWhitelist();

// Both texts parse as versions ("2", "2.1", "2.4.0-beta") and actual is at least minimum.
VEMO_EXPORT bool versionIsAtLeast(const char *minimum, const char *actual);
// The installed version of engine is at least major.minor.patch. Only successful parses are
// kept, so an unreadable version is asked for again next time.
VEMO_EXPORT bool engineIsVersion(int major, int minor, int patch, GpgME::Engine engine);

// An engine error value: the low 16 bits of code, with no error source.
VEMO_EXPORT unsigned int makeGnuPGError(int code);

// Key algorithms offered per protocol (empty for any other protocol), and the preferred and
// the ignored ones.
VEMO_EXPORT const std::vector<std::string> &availableAlgorithms(GpgME::Protocol protocol);
VEMO_EXPORT const std::vector<std::string> &preferredAlgorithms();
VEMO_EXPORT const std::vector<std::string> &ignoredAlgorithms();

} // namespace Vemo
