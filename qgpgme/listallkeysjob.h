#pragma once

#include <Vemo/qgpgme/job.h>

#include <gpgme++/key.h>
#include <gpgme++/keylistresult.h>

#include <vector>

namespace QGpgME {

// Lists all keys of one protocol with keygrips and secret status, the secret status merged into
// the public keys, and delivers them sorted by primary fingerprint in one result().
class QGPGME_EXPORT ListAllKeysJob : public Job
{
    Q_OBJECT
public:
    enum Option {
        Default = 0,
        // Asks to skip the engine's automatic trust-database check. GPGME 1.18 cannot pass
        // that to gpg, so it is accepted and has no effect (only the speed differs).
        DisableAutomaticTrustDatabaseCheck = 1,
    };

    ~ListAllKeysJob() override;

    void setOptions(unsigned int options);
    unsigned int options() const;

    // Starts the listing. mergeKeys false delivers the public keys and then the secret keys as
    // separate entries (still each part sorted). A start error is returned at once; the job then
    // emits done() only (no result()) and deletes itself.
    virtual GpgME::Error start(bool mergeKeys = true);

Q_SIGNALS:
    void result(const GpgME::KeyListResult &result, const std::vector<GpgME::Key> &keys);

protected:
    // For jobs of the layer's back-ends (engine context) and for stand-ins in tests (null context).
    ListAllKeysJob(std::unique_ptr<GpgME::Context> context, bool includeSigs, bool validate, QObject *parent = nullptr);
    friend class ProtocolBackend;
};

} // namespace QGpgME
