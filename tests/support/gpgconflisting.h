#pragma once

// What the engine's own tool reports about an option, independent of the library's reading.

#include <QString>
#include <QStringList>

namespace Vemo::Test {

// The line of option in `gpgconf --list-options component` (for the home in GNUPGHOME); empty
// when there is none, "<gpgconf failed>" when gpgconf failed.
QString gpgconfLine(const QString &component, const QString &option);

// gpgconf's "value" field (the 10th) of such a line.
QString valueField(const QString &line);

// The strings of a string list option's value field, each without gpgconf's '"' marker and with
// its percent escapes decoded.
QStringList stringValues(const QString &line);

} // namespace Vemo::Test
