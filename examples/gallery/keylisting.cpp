#include "keylisting.h"

#include <Vemo/engine/filesystemwatcher.h>
#include <Vemo/engine/gnupg.h>
#include <Vemo/keycache/keycache.h>

#include <QString>
#include <QTextStream>

#include <gpgme++/key.h>

namespace {

const char *protocolName(GpgME::Protocol protocol)
{
    switch (protocol) {
    case GpgME::OpenPGP:
        return "OpenPGP";
    case GpgME::CMS:
        return "S/MIME";
    default:
        return "unknown";
    }
}

const char *validityName(const GpgME::Key &key)
{
    if (key.isRevoked()) {
        return "revoked";
    }
    if (key.isExpired()) {
        return "expired";
    }
    if (key.isDisabled()) {
        return "disabled";
    }
    if (key.isInvalid()) {
        return "invalid";
    }
    switch (key.userID(0).validity()) {
    case GpgME::UserID::Ultimate:
        return "ultimate";
    case GpgME::UserID::Full:
        return "full";
    case GpgME::UserID::Marginal:
        return "marginal";
    case GpgME::UserID::Never:
        return "never";
    case GpgME::UserID::Undefined:
        return "undefined";
    default:
        return "unknown";
    }
}

} // namespace

namespace Gallery {

void printKeyList(QTextStream &out, const std::vector<GpgME::Key> &keys)
{
    for (const GpgME::Key &key : keys) {
        out << protocolName(key.protocol()) << '\t' << key.primaryFingerprint() << '\t' << validityName(key) << '\t'
            << QString::fromUtf8(key.userID(0).id()) << '\n';
    }
    out << keys.size() << (keys.size() == 1 ? " key" : " keys") << Qt::endl;
}

void followEngineFiles(const std::shared_ptr<Vemo::KeyCache> &cache)
{
    auto watcher = std::make_shared<Vemo::FileSystemWatcher>();
    // The white list first, so that the folders' other files (sockets, lock files, temporary
    // files of a write) are never watched.
    watcher->whitelistFiles(Vemo::gnupgFileWhitelist());
    watcher->addPaths(Vemo::gnupgFolderWhitelist());
    // An import writes several files one after the other: one refresh for all of them.
    watcher->setDelay(1000);
    cache->addFileSystemWatcher(watcher);
}

} // namespace Gallery
