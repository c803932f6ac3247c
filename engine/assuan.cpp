/*
 * Sends single Assuan commands through GpgME contexts and shapes the answers into data, status
 * lines or one status value. Every command path funnels into sendCommand, which reaches the engine
 * only through the file-local wrappers transact, takeLastTransaction, pause and launchAgent. Each
 * wrapper asks the process-wide s_backend first and falls back to GpgME, QThread and the agent
 * launcher when it is null. A connection failure triggers one agent launch and a bounded retry
 * loop, and an Assuan-range failure resets the caller's context pointer, which the by-value
 * helpers keep from reaching their callers.
 */
#include <Vemo/engine/assuan.h>

#include <Vemo/engine/assuan_p.h>
#include <Vemo/engine/gpgmecompat.h>
#include <Vemo/engine/processes.h>
#include <Vemo/engine/vemo_debug_p.h>

#include <gpg-error.h>

#include <QThread>

#include <algorithm>

using namespace Vemo::Assuan::Detail;

namespace {

// Every wrapper reads this on each call, so setBackend takes effect with the next command.
Vemo::Assuan::Testing::Backend *s_backend = nullptr;

GpgME::Error transact(
    GpgME::Context &context, const char *command, std::unique_ptr<GpgME::AssuanTransaction> transaction)
{
    if (s_backend) {
        return s_backend->transact(context, command, std::move(transaction));
    }
    return context.assuanTransact(command, std::move(transaction));
}

std::unique_ptr<GpgME::AssuanTransaction> takeLastTransaction(GpgME::Context &context)
{
    if (s_backend) {
        return s_backend->takeLastTransaction(context);
    }
    return context.takeLastAssuanTransaction();
}

void pause(unsigned long milliseconds)
{
    if (s_backend) {
        s_backend->sleep(milliseconds);
        return;
    }
    QThread::msleep(milliseconds);
}

void launchAgent()
{
    if (s_backend) {
        s_backend->launchAgent();
        return;
    }
    Vemo::launchGpgAgent(Vemo::SkipRunningCheck);
}

// The pauses start at FirstPause, double each time and are capped at LongestPause: 125, 250 and
// 500 ms, then 1000 ms six times, about 6.9 s in all before sendCommand gives up.
constexpr unsigned int MaxRetries = 9;
constexpr unsigned long FirstPause = 125;
constexpr unsigned long LongestPause = 1000;

// Codes 257 through 281, the range the header calls the Assuan error range; only these make
// sendCommand drop the context.
bool isAssuanError(unsigned int code)
{
    return code > 256 && code <= 281;
}

} // namespace

Vemo::Assuan::Testing::Backend::~Backend() = default;

void Vemo::Assuan::Testing::setBackend(Backend *backend)
{
    s_backend = backend;
}

bool Vemo::Assuan::agentIsRunning()
{
    GpgME::Error err;
    const std::unique_ptr<GpgME::Context> ctx = GpgME::Context::createForEngine(GpgME::AssuanEngine, &err);
    if (Compat::isError(err) || !ctx) {
        qCWarning(vemoLogCategory) << "agentIsRunning"
                                   << ": Creating context for Assuan engine failed:" << err;
        return false;
    }
    // When no agent answers, this fails with GPG_ERR_ASS_CONNECT_FAILED, which is logged only at
    // debug level; any other failure is a warning.
    err = ctx->assuanTransact("GETINFO version");
    if (Compat::isError(err)) {
        if (err.code() == GPG_ERR_ASS_CONNECT_FAILED) {
            qCDebug(vemoLogCategory) << "agentIsRunning"
                                     << ": Connecting to the agent failed.";
        } else {
            qCWarning(vemoLogCategory) << "agentIsRunning"
                                       << ": Starting Assuan transaction for"
                                       << "GETINFO version"
                                       << "failed:" << err;
        }
    }
    return !Compat::isError(err);
}

QByteArray Vemo::Assuan::escapeAttributeValue(QByteArrayView value)
{
    // Worked example: "a b%" gives "a+b%25", a tab (0x09) gives "%09" and '+' gives "%2B". The
    // high nibble picks the first hex digit and the low nibble the second.
    static const char hexDigits[] = "0123456789ABCDEF";
    QByteArray result;
    result.reserve(value.size());
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x1F || c == '%' || c == '+') {
            result.append('%');
            result.append(hexDigits[c >> 4]);
            result.append(hexDigits[c & 0xF]);
        } else if (c == ' ') {
            result.append('+');
        } else {
            result.append(ch);
        }
    }
    return result;
}

std::unique_ptr<GpgME::AssuanTransaction> Vemo::Assuan::sendCommand(std::shared_ptr<GpgME::Context> &context,
    const std::string &command, std::unique_ptr<GpgME::AssuanTransaction> transaction, GpgME::Error &err)
{
    const QString verb = commandVerb(command);
    qCDebug(vemoLogCategory) << "sendCommand" << verb;
    // Checked before the first attempt, so no null context is dereferenced; err is set and the
    // context is left as it is.
    if (!context || !transaction) {
        err = GpgME::Error::fromCode(GPG_ERR_INV_VALUE);
        qCDebug(vemoLogCategory) << "sendCommand" << verb << "failed:" << (context ? "no transaction" : "no context");
        return {};
    }

    err = transact(*context, command.c_str(), std::move(transaction));
    if (err.code() == GPG_ERR_ASS_CONNECT_FAILED) {
        unsigned long pauseMs = FirstPause;
        for (unsigned int attempt = 0; attempt < MaxRetries; ++attempt) {
            // The agent is launched only once, before the first pause; every later attempt only
            // waits and resends.
            if (attempt == 0) {
                launchAgent();
            }
            qCDebug(vemoLogCategory) << "Connecting to the agent failed. Retrying in" << pauseMs << "ms";
            pause(pauseMs);
            pauseMs = std::min(pauseMs * 2, LongestPause);
            // The failed attempt handed the transaction to the context, so it is taken back from
            // there and sent again with the same command.
            err = transact(*context, command.c_str(), takeLastTransaction(*context));
            if (err.code() != GPG_ERR_ASS_CONNECT_FAILED) {
                break;
            }
        }
    }

    // On success the answer lives in the context's last transaction, which is moved out to the
    // caller.
    if (err.code() == GPG_ERR_NO_ERROR) {
        return takeLastTransaction(*context);
    }

    qCDebug(vemoLogCategory) << "sendCommand" << verb << "failed:" << err;
    // Other failures leave the context in place. After an Assuan-range failure the shared pointer
    // itself is reset, so the caller's variable becomes null.
    if (isAssuanError(err.code())) {
        qCDebug(vemoLogCategory) << "Assuan problem, killing context";
        context.reset();
    }
    return {};
}

std::unique_ptr<GpgME::DefaultAssuanTransaction> Vemo::Assuan::sendCommand(
    std::shared_ptr<GpgME::Context> &context, const std::string &command, GpgME::Error &err)
{
    std::unique_ptr<GpgME::AssuanTransaction> t
        = sendCommand(context, command, std::make_unique<GpgME::DefaultAssuanTransaction>(), err);
    // Ownership passes from t to the result only when the transaction is a
    // DefaultAssuanTransaction. Otherwise t destroys it and null is returned, as after a failure.
    if (auto *d = dynamic_cast<GpgME::DefaultAssuanTransaction *>(t.get())) {
        t.release();
        return std::unique_ptr<GpgME::DefaultAssuanTransaction>(d);
    }
    return {};
}

std::string Vemo::Assuan::sendDataCommand(
    std::shared_ptr<GpgME::Context> context, const std::string &command, GpgME::Error &err)
{
    // context is this function's own copy, so a reset inside sendCommand drops only this
    // reference.
    const std::unique_ptr<GpgME::DefaultAssuanTransaction> t = sendCommand(context, command, err);
    if (!t) {
        qCDebug(vemoLogCategory) << "sendDataCommand" << commandVerb(command) << ": t == NULL";
        return {};
    }
    qCDebug(vemoLogCategory) << "sendDataCommand" << commandVerb(command) << ": got" << t->data().size() << "bytes";
    return t->data();
}

std::vector<std::pair<std::string, std::string>> Vemo::Assuan::sendStatusLinesCommand(
    std::shared_ptr<GpgME::Context> context, const std::string &command, GpgME::Error &err)
{
    const std::unique_ptr<GpgME::DefaultAssuanTransaction> t = sendCommand(context, command, err);
    if (!t) {
        qCDebug(vemoLogCategory) << "sendStatusLinesCommand" << commandVerb(command) << ": t == NULL";
        return {};
    }
    const auto &lines = t->statusLines();
    qCDebug(vemoLogCategory) << "sendStatusLinesCommand" << commandVerb(command) << ": got" << lines.size()
                             << "status lines";
    return lines;
}

std::string Vemo::Assuan::sendStatusCommand(
    const std::shared_ptr<GpgME::Context> &context, const std::string &command, GpgME::Error &err)
{
    const auto lines = sendStatusLinesCommand(context, command, err);
    // The keyword is the text after the last blank: "SCD GETATTR SERIALNO" looks for "SERIALNO",
    // and a one-word command looks for itself.
    const auto blank = command.rfind(' ');
    const std::string keyword = blank == std::string::npos ? command : command.substr(blank + 1);
    const auto it
        = std::find_if(lines.cbegin(), lines.cend(), [&keyword](const auto &line) { return line.first == keyword; });
    return it == lines.cend() ? std::string() : it->second;
}
