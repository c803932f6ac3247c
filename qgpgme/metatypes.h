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

// The debug form of a key needs the display texts of the library this layer is built into, which
// defines it. It is declared before the metatype so that every registration of GpgME::Key, the
// layer's included, prints keys through it.
QGPGME_EXPORT QDebug operator<<(QDebug debug, const GpgME::Key &key);

Q_DECLARE_METATYPE(GpgME::Error)
Q_DECLARE_METATYPE(GpgME::Key)
Q_DECLARE_METATYPE(GpgME::UserID)
Q_DECLARE_METATYPE(GpgME::KeyListResult)
Q_DECLARE_METATYPE(GpgME::KeyGenerationResult)
Q_DECLARE_METATYPE(std::vector<GpgME::Key>)

namespace QGpgME {
// Calls GpgME::initializeLibrary() and registers the metatypes above; thread-safe, runs once.
QGPGME_EXPORT void registerMetaTypes();
} // namespace QGpgME
