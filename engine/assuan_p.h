#pragma once

// Test seam of engine/assuan.h. Not installed; not for applications.

#include <Vemo/vemo_export.h>

#include <gpgme++/context.h>
#include <gpgme++/error.h>
#include <gpgme++/interfaces/assuantransaction.h>

#include <QDebug>
#include <QString>

#include <memory>
#include <string>

namespace Vemo::Assuan {

namespace Testing {

// Stands in for the engine and the calling thread inside the command functions of
// engine/assuan.h (agentIsRunning excepted), so that retries and answers can be staged.
class VEMO_TESTS_EXPORT Backend
{
public:
    virtual ~Backend();
    // GpgME::Context::assuanTransact(command, transaction).
    virtual GpgME::Error transact(
        GpgME::Context &context, const char *command, std::unique_ptr<GpgME::AssuanTransaction> transaction)
        = 0;
    // GpgME::Context::takeLastAssuanTransaction().
    virtual std::unique_ptr<GpgME::AssuanTransaction> takeLastTransaction(GpgME::Context &context) = 0;
    // The pause between two attempts.
    virtual void sleep(unsigned long milliseconds) = 0;
    // Vemo::launchGpgAgent(SkipRunningCheck).
    virtual void launchAgent() = 0;
};

// Routes the command functions through backend (not owned); null restores the engine.
VEMO_TESTS_EXPORT void setBackend(Backend *backend);

} // namespace Testing

namespace Detail {

// The first word of an Assuan command: what diagnostics may show of it.
inline QString commandVerb(const std::string &command)
{
    const auto blank = command.find(' ');
    return QString::fromUtf8(command.substr(0, blank));
}

} // namespace Detail

} // namespace Vemo::Assuan
