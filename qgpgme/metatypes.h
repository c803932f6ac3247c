#pragma once

// Metatypes of the gpgme++ values that the layer's queued signals carry. Declared once here:
// include this header instead of declaring them again. The layer registers them when its first
// back-end or job is made (registerMetaTypes() does it explicitly).

#include <Vemo/qgpgme_export.h>

#include <QDebug>
#include <QMetaType>

#include <gpgme++/error.h>
#include <gpgme++/key.h>
#include <gpgme++/keygenerationresult.h>
#include <gpgme++/keylistresult.h>

#include <vector>

// Declared before the metatype so that every registration of GpgME::Key, the layer's included,
// prints keys through it: a metatype takes its debug form from the operator visible where it is
// instantiated. The form itself needs display texts the layer does not have; whoever has them
// hands it in with QGpgME::setKeyDebugFormatter(), so the layer needs nothing above it to link.
QGPGME_EXPORT QDebug operator<<(QDebug debug, const GpgME::Key &key);

namespace GpgME {
// An engine error as one item of a diagnostic line, the form the engine binding prints to
// standard streams: "GpgME::Error(<encoded value> (<text>))". Declared before the metatype for the
// same reason as the key's form.
QGPGME_EXPORT QDebug operator<<(QDebug debug, const Error &err);
} // namespace GpgME

Q_DECLARE_METATYPE(GpgME::Error)
Q_DECLARE_METATYPE(GpgME::Key)
Q_DECLARE_METATYPE(GpgME::UserID)
Q_DECLARE_METATYPE(GpgME::KeyListResult)
Q_DECLARE_METATYPE(GpgME::KeyGenerationResult)
Q_DECLARE_METATYPE(std::vector<GpgME::Key>)

namespace QGpgME {
// What operator<<(QDebug, const GpgME::Key &) writes. Without one a key prints as
// "GpgME::Key(fpr: <fingerprint>)"; null restores that.
using KeyDebugFormatter = QDebug (*)(QDebug debug, const GpgME::Key &key);
QGPGME_EXPORT void setKeyDebugFormatter(KeyDebugFormatter formatter);

// Calls GpgME::initializeLibrary() and registers the metatypes above; thread-safe, runs once.
QGPGME_EXPORT void registerMetaTypes();
} // namespace QGpgME
