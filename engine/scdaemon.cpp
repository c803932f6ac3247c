/*
 * Answers SCDaemon::getReaders either from a list staged by tests or by sending "SCD GETINFO
 * reader_list" over an Assuan engine context and turning the reply's lines into strings. The
 * staged answer is one process-wide optional guarded by a mutex; the staging functions replace it
 * whole, and getReaders works on a copy taken under the lock, so a concurrent clear cannot change
 * it mid-read.
 */
#include <Vemo/engine/scdaemon.h>
#include <Vemo/engine/scdaemon_p.h>

#include <Vemo/engine/assuan.h>
#include <Vemo/engine/assuan_p.h>
#include <Vemo/engine/gpgmecompat.h>
#include <Vemo/engine/utils.h>
#include <Vemo/engine/vemo_debug_p.h>

#include <gpg-error.h>
#include <gpgme++/context.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

namespace {
// Readers and error are answered together; stageReadersError stores an empty reader list.
struct StagedReaders
{
    std::vector<std::string> readers;
    GpgME::Error error;
};

std::mutex s_stagedMutex;
std::optional<StagedReaders> s_staged;

std::optional<StagedReaders> stagedReaders()
{
    const std::lock_guard lock(s_stagedMutex);
    return s_staged;
}

void setStaged(std::optional<StagedReaders> staged)
{
    const std::lock_guard lock(s_stagedMutex);
    s_staged = std::move(staged);
}
} // namespace

void Vemo::Testing::stageReaders(const std::vector<std::string> &readers)
{
    setStaged(StagedReaders {readers, GpgME::Error()});
}

void Vemo::Testing::stageReadersError(const GpgME::Error &error)
{
    setStaged(StagedReaders {{}, error});
}

void Vemo::Testing::clearStagedReaders()
{
    setStaged(std::nullopt);
}

std::vector<std::string> Vemo::SCDaemon::getReaders(GpgME::Error &err)
{
    if (const std::optional<StagedReaders> staged = stagedReaders()) {
        err = staged->error;
        return staged->readers;
    }
    // createForEngine can return no context without an error; GPG_ERR_INV_ENGINE is set then so
    // that the caller always gets a reason with the empty list.
    std::shared_ptr<GpgME::Context> context = GpgME::Context::createForEngine(GpgME::AssuanEngine, &err);
    if (!context && !Compat::isError(err)) {
        err = GpgME::Error::fromCode(GPG_ERR_INV_ENGINE);
    }
    if (Compat::isError(err) || !context) {
        qCDebug(vemoLogCategory) << "Creating context for Assuan engine failed:" << err;
        return {};
    }
    const std::string data = Assuan::sendDataCommand(context, "SCD GETINFO reader_list", err);
    if (Compat::isError(err)) {
        return {};
    }
    // maxParts 0 means no limit; empty parts are dropped, so "r1\n\nr2\n" gives "r1" and "r2".
    auto parts = split(data, '\n', 0);
    parts.erase(
        std::remove_if(parts.begin(), parts.end(), [](std::string_view part) { return part.empty(); }), parts.end());
    return toStrings(parts);
}
