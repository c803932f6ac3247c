#pragma once

// Text fields that the engine hands over as bytes: user IDs, certification signers and the
// values of distinguished names.

#include <QByteArrayView>
#include <QString>

namespace QGpgME {

// UTF-8, as OpenPGP and X.509 prescribe; bytes that are not valid UTF-8 are read as Latin-1,
// which is what older tools wrote, so that a name such as "J\xf8rgen" shows its "ø" instead of
// a replacement character. A null pointer gives a null string.
QString fromEngineText(QByteArrayView text);

} // namespace QGpgME
