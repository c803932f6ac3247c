#pragma once

#include <QString>

namespace Vemo {

// One smart card that holds a secret key, as the engine's private key file names it.
struct SmartCardKeyInfo
{
    QString serialNumber;
    QString label;
    QString keyRef;
};

} // namespace Vemo
