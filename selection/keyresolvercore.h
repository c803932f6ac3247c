#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/selection/keyresolver.h>

#include <QMap>
#include <QString>
#include <QStringList>

#include <gpgme++/global.h>

#include <memory>

namespace Vemo {

namespace Tests {
class KeyResolverCoreLookups;
}

// Decides, without any user interface, which keys a message is signed and encrypted with: the
// sender's and each recipient's keys of the key cache, explicit signing keys, per-address
// overrides and key groups named like an address.
//
// Configure the object with the setters, then call resolve(). Use it on the GUI thread only:
// every key cache look-up waits for the cache's first listing in a nested event loop, so the
// setters and resolve() may run other slots meanwhile.
//
// Addresses are reduced to their bare mailbox and compared without regard to letter case, so
// "Bob <Bob@Example.org>" and "bob@example.org" are one recipient. A recipient that holds no
// address stays in the solutions under its own (trimmed) text, without keys, so that the caller
// and the user see it.
class VEMO_EXPORT KeyResolverCore
{
public:
    enum ResultFlag {
        // The sender (when signing) and every address (when encrypting) have keys.
        AllResolved = 0x1,
        OpenPGPOnly = 0x2,
        CMSOnly = 0x4,
        MixedProtocols = OpenPGPOnly | CMSOnly,
        // The overrides contradict the message format or the mixing rule.
        ResolutionError = 0x1000,
    };

    struct Result
    {
        // Bits of ResultFlag.
        int flags = 0;
        KeyResolver::Solution solution;
        KeyResolver::Solution alternative;
    };

    // format: OpenPGP, CMS, or UnknownProtocol for either.
    KeyResolverCore(bool encrypt, bool sign, GpgME::Protocol format);
    ~KeyResolverCore();
    KeyResolverCore(const KeyResolverCore &) = delete;
    KeyResolverCore &operator=(const KeyResolverCore &) = delete;

    // A string without a usable address changes nothing. When encrypting, the sender is also a
    // recipient (so that the sender can read the message).
    void setSender(const QString &sender);
    QString normalizedSender() const;

    // Adds to the recipients of earlier calls; only when encrypting. Blank strings name nobody.
    void setRecipients(const QStringList &addresses);

    // Fingerprints or key IDs of the sender's signing keys; only when signing. The keys are used
    // as given, without any test of their usability.
    void setSigningKeys(const QStringList &fingerprints);

    // Per protocol (UnknownProtocol: either) and address, fingerprints or key IDs to encrypt to
    // in place of the looked-up keys. A later list for the same address and protocol replaces the
    // earlier one. The keys are used as given. Overrides that make resolve() fail stay, so it fails
    // again until they are changed.
    void setOverrideKeys(const QMap<GpgME::Protocol, QMap<QString, QStringList>> &overrides);

    // Whether different addresses may get keys of different protocols; default true.
    void setAllowMixedProtocols(bool allowMixed);
    // Wins when both protocols serve equally well; default UnknownProtocol (OpenPGP wins).
    void setPreferredProtocol(GpgME::Protocol protocol);
    // The lowest GpgME::UserID::Validity an encryption key's user ID may have; default Marginal.
    void setMinimumValidity(int validity);

    // May be called more than once: keys found by an earlier call are kept and not looked up again.
    // With ResolutionError the solution holds every recipient without keys.
    Result resolve();

private:
    class Private;
    std::unique_ptr<Private> d;

    friend class Tests::KeyResolverCoreLookups;
};

} // namespace Vemo
