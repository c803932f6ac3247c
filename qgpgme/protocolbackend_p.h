#pragma once

#include <Vemo/qgpgme/protocol.h>

#include <gpgme++/global.h>

namespace QGpgME {

// The engine back-end of one protocol: makes jobs, each with a fresh context of that protocol.
class ProtocolBackend : public Protocol
{
public:
    explicit ProtocolBackend(GpgME::Protocol protocol);
    ~ProtocolBackend() override;

    QString name() const override;
    ListAllKeysJob *listAllKeysJob(bool includeSigs = false, bool validate = true) const override;
    KeyListJob *keyListJob(bool remote = false, bool includeSigs = false, bool validate = false) const override;
    KeyGenerationJob *keyGenerationJob() const override;
    QuickJob *quickJob() const override;

private:
    const GpgME::Protocol mProtocol;
};

} // namespace QGpgME
