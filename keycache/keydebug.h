#pragma once

#include <Vemo/vemo_export.h>

// GpgME::Key is a Qt metatype (declared with the layer's other gpgme++ values), so a QVariant
// holding a key prints through the operator below as well.
#include <Vemo/qgpgme/metatypes.h>

#include <QDebug>

#include <gpgme++/key.h>

// "GpgME::Key(<quoted summary line>, fpr: <fingerprint>)", the key ID after ", id: " when the key
// has no fingerprint, "GpgME::Key(null)" for a null key. Blank handling is the stream's own.
VEMO_EXPORT QDebug operator<<(QDebug debug, const GpgME::Key &key);
