#pragma once

#include <QDebug>
#include <QLoggingCategory>

#include <gpgme++/error.h>

// The library's own diagnostics channel. Internal: applications configure it through logging rules,
// they never reach the object itself.
const QLoggingCategory &vemoLogCategory();

namespace GpgME {
// An engine error as one item of a diagnostic line: its encoded value and its text, the form the
// engine binding itself prints to standard streams.
inline QDebug operator<<(QDebug debug, const Error &err)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "GpgME::Error(" << err.encodedError() << " (" << err.asString() << "))";
    return debug;
}
} // namespace GpgME
