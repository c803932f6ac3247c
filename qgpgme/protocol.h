#pragma once

#include <Vemo/qgpgme_export.h>

#include <QString>

namespace QGpgME {

class CryptoConfig;
class KeyGenerationJob;
class KeyListJob;
class ListAllKeysJob;
class QuickJob;

// One engine back-end (OpenPGP or CMS). Each factory returns a new job owned by the caller until
// it is started (a started job deletes itself after done()), or null when the back-end cannot
// make that job.
class QGPGME_EXPORT Protocol
{
public:
    virtual ~Protocol();

    virtual QString name() const = 0;

    virtual ListAllKeysJob *listAllKeysJob(bool includeSigs = false, bool validate = true) const = 0;
    virtual KeyListJob *keyListJob(bool remote = false, bool includeSigs = false, bool validate = false) const = 0;
    virtual KeyGenerationJob *keyGenerationJob() const = 0;
    virtual QuickJob *quickJob() const = 0;
};

// The back-ends; null when the engine for that protocol is not available (or switched off by a test).
QGPGME_EXPORT const Protocol *openpgp();
QGPGME_EXPORT const Protocol *smime();

// The process-wide crypto configuration over gpgconf, loaded on first use; null when gpgconf
// cannot be used. Owned by the layer.
QGPGME_EXPORT CryptoConfig *cryptoConfig();

} // namespace QGpgME
