#pragma once

#include <Vemo/vemo_export.h>

#include <gpgme++/context.h>
#include <gpgme++/defaultassuantransaction.h>
#include <gpgme++/error.h>
#include <gpgme++/interfaces/assuantransaction.h>

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Single Assuan commands to gpg-agent (and through its "SCD" prefix to scdaemon). Every function
// blocks the calling thread; none takes a lock, so a context must not be shared between threads.
//
// Diagnostics name only a command's first word and the sizes of the answer: applications may
// send commands and receive answers that carry secrets.
namespace Vemo::Assuan {

// True when a fresh Assuan context gets an answer to "GETINFO version". Never starts the agent.
VEMO_EXPORT bool agentIsRunning();

// Escapes a value for an Assuan command line: control bytes, '%' and '+' become "%XX", a blank
// becomes '+', every other byte is copied.
VEMO_EXPORT QByteArray escapeAttributeValue(QByteArrayView value);

// Sends command (without line end) over context, collecting the answer into transaction.
// When the agent cannot be reached it is launched once and the command retried up to nine times
// with pauses growing from 125 ms to 1000 ms. After a failure in the Assuan error range context
// is reset: the caller must create a new one before the next command. A null context or
// transaction fails with GPG_ERR_INV_VALUE. Returns the transaction on success, else null; err
// holds the outcome of the last attempt.
VEMO_EXPORT std::unique_ptr<GpgME::AssuanTransaction> sendCommand(std::shared_ptr<GpgME::Context> &context,
    const std::string &command, std::unique_ptr<GpgME::AssuanTransaction> transaction, GpgME::Error &err);
// As above, with a transaction that collects data and status lines.
VEMO_EXPORT std::unique_ptr<GpgME::DefaultAssuanTransaction> sendCommand(
    std::shared_ptr<GpgME::Context> &context, const std::string &command, GpgME::Error &err);

// The answer's data lines (empty after a failure). The context is taken by value, so the
// caller's pointer is never reset.
VEMO_EXPORT std::string sendDataCommand(
    std::shared_ptr<GpgME::Context> context, const std::string &command, GpgME::Error &err);

// The answer's status lines as (keyword, value), in the order received; empty after a failure.
// The caller's pointer is never reset.
VEMO_EXPORT std::vector<std::pair<std::string, std::string>> sendStatusLinesCommand(
    std::shared_ptr<GpgME::Context> context, const std::string &command, GpgME::Error &err);

// The value of the first status line whose keyword is the command's last word (case-sensitive);
// empty when there is none.
VEMO_EXPORT std::string sendStatusCommand(
    const std::shared_ptr<GpgME::Context> &context, const std::string &command, GpgME::Error &err);

} // namespace Vemo::Assuan
