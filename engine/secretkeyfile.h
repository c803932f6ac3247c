#pragma once

#include <Vemo/vemo_export.h>

#include <QByteArray>
#include <QString>

#include <vector>

namespace Vemo {

// The lines of the engine's private key file of a keygrip, each with its line end, as they are
// (no interpretation). The keygrip must be 40 hexadecimal digits; anything else reads no file.
// Empty when the keygrip is refused or the file is missing, unreadable or empty. The file may
// hold an unprotected secret key: never log or show what this returns.
VEMO_EXPORT std::vector<QByteArray> readSecretKeyFile(const QString &keyGrip);

} // namespace Vemo
