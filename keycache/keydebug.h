#pragma once

#include <Vemo/vemo_export.h>

// operator<<(QDebug, const GpgME::Key &) is declared with the layer's metatypes, so that a QVariant
// holding a key prints the same way; the library installs the form below when it is loaded.
#include <Vemo/qgpgme/metatypes.h>

#include <QDebug>

#include <gpgme++/key.h>

namespace Vemo {
// "GpgME::Key(<quoted summary line>, fpr: <fingerprint>)", the key ID after ", id: " when the key
// has no fingerprint, "GpgME::Key(null)" for a null key. Blank handling is the stream's own.
VEMO_EXPORT QDebug writeKeyDebug(QDebug debug, const GpgME::Key &key);
} // namespace Vemo
