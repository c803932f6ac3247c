#pragma once

#include <QMap>
#include <QString>

#include <gpgme++/global.h>
#include <gpgme++/key.h>

#include <vector>

namespace Vemo {

// Turns a message's sender and recipients into signing and encryption keys.
class KeyResolver
{
public:
    // The keys one way of sending a message needs.
    struct Solution
    {
        // OpenPGP or CMS; UnknownProtocol when the keys mix both protocols or there are none.
        GpgME::Protocol protocol = GpgME::UnknownProtocol;
        // The sender's signing keys.
        std::vector<GpgME::Key> signingKeys;
        // Normalized mail address to its encryption keys; an unresolved address maps to no keys.
        QMap<QString, std::vector<GpgME::Key>> encryptionKeys;
    };
};

} // namespace Vemo
