#pragma once

// Metatypes of the gpgme++ values that the layer's queued signals carry. Declared once here:
// include this header instead of declaring them again. The layer registers them when its first
// back-end or job is made (registerMetaTypes() does it explicitly).

#include "qgpgme_export.h"

#include <QMetaType>

#include <gpgme++/error.h>
#include <gpgme++/key.h>
#include <gpgme++/keygenerationresult.h>
#include <gpgme++/keylistresult.h>

#include <vector>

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
