#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>

#include <QString>
#include <QStringList>

#include <gpgme++/global.h>

#include <optional>

namespace Vemo {

class KeyResolverCore;

namespace Tests {

// How many key cache look-ups a resolver has made so far, for tests and benchmarks.
class VEMO_EXPORT KeyResolverCoreLookups
{
public:
    static int count(const KeyResolverCore &core);
};

} // namespace Tests

namespace Selection {

// The cache's group named like the address, letter case aside: group names keep the user's
// spelling, while addresses compare without regard to case. names holds the names of the cache's
// groups once read (read on first need); lookups counts the cache's look-ups.
KeyGroup findGroupByAddress(const KeyCache &cache, const QString &address, GpgME::Protocol protocol,
    KeyCache::KeyUsage usage, std::optional<QStringList> &names, int &lookups);

} // namespace Selection
} // namespace Vemo
