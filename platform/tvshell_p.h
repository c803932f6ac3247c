#pragma once

// The splitter with the home-folder look-up of "~" and "~user" handed in, so that the fuzz target
// and tests do not depend on (and wait for) the system's user database. Not installed.

#include <Vemo/platform/tvshell.h>

namespace TvShell {

// The home folder of `user` (the caller's own for an empty name), or a null string when there is
// no such user.
using HomeFolderLookup = QString (*)(const QString &user);

TVF6_TESTS_EXPORT QStringList splitArgs(const QString &cmd, Options flags, Errors *err, HomeFolderLookup homeOf);

} // namespace TvShell
