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
//
// The first call blocks the calling thread while gpgconf lists every component's options: one
// gpgconf run per component, each starting that component twice (about 20 programs with gpgme's
// engine checks), about 0.1 s on an idle machine and a second or more on a busy one. Make the
// first call early (after GNUPGHOME is set, for instance from a zero-delay timer once the main
// window shows) so that no user action waits for it. Later calls return the same object at once.
// CryptoConfig::sync() blocks as well: one gpgconf run per component with a change (a changed
// string is first tried in an empty folder of its own), then the whole listing again.
QGPGME_EXPORT CryptoConfig *cryptoConfig();

} // namespace QGpgME
