// Key filters are read from configuration files that administrators and users write: every group
// must give a filter whose levels, reference levels and match contexts are ones the filter knows,
// and a filter must match nothing outside its match contexts.

#include <Vemo/filters/tvconfigbasedkeyfilter.h>

#include <Vemo/platform/tvconfig.h>
#include <Vemo/platform/tvconfiggroup.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gpgme++/key.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::unique_ptr<QTemporaryDir> folder;

// Discards every Qt message, including the warnings the filter reader emits for unknown match
// contexts.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

bool knownLevelState(Vemo::DefaultKeyFilter::LevelState s)
{
    return s >= Vemo::DefaultKeyFilter::LevelDoesNotMatter && s <= Vemo::DefaultKeyFilter::IsAtMost;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    // One temporary folder serves all inputs; each run overwrites the same file inside it.
    folder = std::make_unique<QTemporaryDir>();
    check(folder->isValid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The inner scope closes the file so the data is written out before TvConfig reads it.
    const QString path = folder->filePath(QStringLiteral("filtersrc"));
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    TvConfig config(path, TvConfig::SimpleConfig);
    const QStringList groups = config.groupList();
    // Only the first eight groups of an input are turned into filters and checked.
    for (qsizetype i = 0; i < groups.size() && i < 8; ++i) {
        const Vemo::TvConfigBasedKeyFilter filter(config.group(groups.at(i)));
        const auto contexts = filter.availableMatchContexts();
        // Asserts that the contexts are not empty and contain no bit outside AnyMatchContext,
        // which readMatchContexts guarantees through its fallback.
        check(contexts != Vemo::KeyFilter::NoMatchContext && !(contexts & ~Vemo::KeyFilter::AnyMatchContext));
        check(knownLevelState(filter.ownerTrust()) && knownLevelState(filter.validity()));
        check(filter.ownerTrustReferenceLevel() >= GpgME::Key::Unknown
            && filter.ownerTrustReferenceLevel() <= GpgME::Key::Ultimate);
        check(filter.validityReferenceLevel() >= GpgME::UserID::Unknown
            && filter.validityReferenceLevel() <= GpgME::UserID::Ultimate);
        // The id falls back to the group name, so an empty id is accepted only for a group with an
        // empty name.
        check(!filter.id().isEmpty() || groups.at(i).isEmpty());
        // These are the contexts the filter does not support; when contexts is the whole of
        // AnyMatchContext, this set is empty.
        const auto outside = Vemo::KeyFilter::AnyMatchContext & ~contexts;
        // A default-constructed key or user ID must not match in any context the filter lacks.
        check(!filter.matches(GpgME::Key(), Vemo::KeyFilter::MatchContexts(outside)));
        check(!filter.matches(GpgME::UserID(), Vemo::KeyFilter::MatchContexts(outside)));
        (void)filter.matches(GpgME::Key(), contexts);
        (void)filter.matches(GpgME::UserID(), contexts);
        (void)filter.fontDescription();
    }
    return 0;
}
