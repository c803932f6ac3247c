// Measures, alternating in one run: (a) a plain gpgme++ listing of all OpenPGP and X.509 keys with
// the listing modes the key cache uses, into a vector; (b) a full key cache refresh until
// keyListingDone. Prints the median of each, the ratio b/a, the time of look-ups by fingerprint
// and key ID in the cache's indexes, and the heap the cached keys take per key.
//
// --quick (ctest) times nothing: on the keys of $GNUPGHOME it checks that a refresh of the cache
// holds the keys a plain listing gives and that findBestByMailBox, which ranks from what the
// e-mail index keeps beside its entries, gives for every address the key the keys' own records
// give.

#include "../benchhome.h"
#include "../median.h"

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>
#include <Vemo/keycache/keyorder.h>

#include "support/mailboxreference.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <gpgme++/context.h>
#include <gpgme++/key.h>
#include <gpgme++/keylistresult.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The modes of the cache's list-all-keys jobs: local keys with keygrips and secret status, validated.
void listProtocol(GpgME::Protocol protocol, std::vector<GpgME::Key> &keys)
{
    std::unique_ptr<GpgME::Context> ctx(GpgME::Context::createForProtocol(protocol));
    ctx->setKeyListMode(GpgME::Local | GpgME::WithKeygrip | GpgME::WithSecret | GpgME::Validate);
    if (ctx->startKeyListing().code()) {
        std::fprintf(stderr, "cannot start the listing\n");
        return;
    }
    GpgME::Error err;
    for (;;) {
        GpgME::Key key = ctx->nextKey(err);
        if (err.code() || key.isNull()) {
            break;
        }
        keys.push_back(std::move(key));
    }
    ctx->endKeyListing();
}

// OpenPGP, then X.509.
size_t plainListing()
{
    std::vector<GpgME::Key> keys;
    listProtocol(GpgME::OpenPGP, keys);
    listProtocol(GpgME::CMS, keys);
    return keys.size();
}

// Both protocols at once, as the cache's two list jobs run.
size_t parallelPlainListing()
{
    std::vector<GpgME::Key> openpgp;
    std::vector<GpgME::Key> cms;
    std::thread other([&cms] { listProtocol(GpgME::CMS, cms); });
    listProtocol(GpgME::OpenPGP, openpgp);
    other.join();
    return openpgp.size() + cms.size();
}

size_t cacheRefresh(Vemo::KeyCache &cache)
{
    QEventLoop loop;
    QObject::connect(&cache, &Vemo::KeyCache::keyListingDone, &loop, &QEventLoop::quit);
    cache.reload();
    loop.exec();
    // The finished jobs hold their copies of the keys until they are deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return Vemo::Testing::KeyCacheIndexes(cache).keysByFingerprint().size();
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

int quickCheck()
{
    std::vector<GpgME::Key> listed;
    listProtocol(GpgME::OpenPGP, listed);
    listProtocol(GpgME::CMS, listed);
    std::shared_ptr<Vemo::KeyCache> cache = Vemo::KeyCache::mutableInstance();
    cacheRefresh(*cache);
    const Vemo::Testing::KeyCacheIndexes indexes(*cache);
    std::vector<std::string> plain;
    for (const GpgME::Key &key : listed) {
        plain.emplace_back(key.primaryFingerprint());
    }
    std::sort(plain.begin(), plain.end());
    std::vector<std::string> cached;
    for (const GpgME::Key &key : indexes.keysByFingerprint()) {
        cached.emplace_back(key.primaryFingerprint());
    }
    int differences = 0;
    if (cached != plain) {
        std::printf("differs: the cache holds %zu keys, the listing %zu (or others)\n", cached.size(), plain.size());
        ++differences;
    }
    std::vector<std::string> addresses;
    for (const auto &entry : indexes.keysByEmail()) {
        addresses.push_back(entry.first);
        addresses.push_back("<" + entry.first + ">");
    }
    for (const std::string &address : addresses) {
        for (const GpgME::Protocol protocol : {GpgME::OpenPGP, GpgME::CMS, GpgME::UnknownProtocol}) {
            for (int usage = Vemo::KeyCache::AnyUsage; usage <= Vemo::KeyCache::AuthenticationUsage; ++usage) {
                const auto u = Vemo::KeyCache::KeyUsage(usage);
                const GpgME::Key best = cache->findBestByMailBox(address.c_str(), protocol, u);
                const GpgME::Key expected = Vemo::Test::referenceBestByMailBox(*cache, address.c_str(), protocol, u);
                if (qstrcmp(best.primaryFingerprint(), expected.primaryFingerprint()) != 0) {
                    std::printf("differs: \"%s\", protocol %d, usage %d\n", address.c_str(), int(protocol), usage);
                    ++differences;
                }
            }
        }
    }
    std::printf("%zu keys, %zu addresses: %d differences\n", cached.size(), addresses.size(), differences);
    return differences == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption homedir(
        QStringLiteral("homedir"), QStringLiteral("GnuPG home with the keys."), QStringLiteral("DIR"));
    const QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("Measurements of each kind."),
        QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption quick(
        QStringLiteral("quick"), QStringLiteral("Check the cache against a plain listing of $GNUPGHOME; no timing."));
    parser.addOption(homedir);
    parser.addOption(rounds);
    parser.addOption(quick);
    parser.process(app);
    const Bench::BenchHome home("vemo-bench-keycache",
        parser.isSet(quick) ? Bench::BenchHome::TestRunner : Bench::BenchHome::Given, parser.value(homedir));
    if (!home.isValid()) {
        return 2;
    }
    if (parser.isSet(quick)) {
        GpgME::initializeLibrary();
        return quickCheck();
    }
    GpgME::initializeLibrary();
    const int n = std::max(1, parser.value(rounds).toInt());

    std::shared_ptr<Vemo::KeyCache> cache = Vemo::KeyCache::mutableInstance();
    // Warm up the engine (agent start, trust database) once on each side.
    size_t keyCount = plainListing();
    cacheRefresh(*cache);

    std::vector<double> plain;
    std::vector<double> parallel;
    std::vector<double> refresh;
    for (int i = 0; i < n; ++i) {
        auto start = Clock::now();
        keyCount = plainListing();
        plain.push_back(msSince(start));
        start = Clock::now();
        parallelPlainListing();
        parallel.push_back(msSince(start));
        start = Clock::now();
        const size_t cached = cacheRefresh(*cache);
        refresh.push_back(msSince(start));
        if (cached != keyCount) {
            std::fprintf(stderr, "the cache holds %zu keys, the listing %zu\n", cached, keyCount);
        }
    }
    const double a = median(plain);
    const double b = median(refresh);
    std::printf("keys: %zu\n", keyCount);
    const double a2 = median(parallel);
    std::printf("(a) plain listing, OpenPGP then X.509, median of %d: %.1f ms\n", n, a);
    std::printf("(a') plain listing, both protocols at once, median of %d: %.1f ms\n", n, a2);
    std::printf("(b) cache refresh, median of %d: %.1f ms\n", n, b);
    std::printf("ratio b/a: %.3f, b/a': %.3f\n", b / a, b / a2);
    // The engine's own times vary from run to run (its trust-database checks among others).
    std::printf("fastest: (a) %.1f ms, (a') %.1f ms, (b) %.1f ms\n", *std::min_element(plain.begin(), plain.end()),
        *std::min_element(parallel.begin(), parallel.end()), *std::min_element(refresh.begin(), refresh.end()));

    // The cache's own share: rebuilding the indexes from the listed keys.
    {
        const std::vector<GpgME::Key> listed = Vemo::Testing::KeyCacheIndexes(*cache).keysByFingerprint();
        std::vector<double> inserts;
        for (int i = 0; i < n; ++i) {
            const auto start = Clock::now();
            cache->refresh(listed);
            inserts.push_back(msSince(start));
        }
        std::printf("(c) index rebuild (clear and insert of all keys), median of %d: %.1f ms\n", n, median(inserts));
    }

    // Look-ups answer by binary search in the indexes; measure that search on random keys.
    const Vemo::Testing::KeyCacheIndexes idx(*cache);
    const auto &byFpr = idx.keysByFingerprint();
    const auto &byKeyID = idx.keysByKeyID();
    std::vector<std::string> fprs;
    std::vector<std::string> keyIDs;
    std::mt19937 rng(42);
    for (int i = 0; i < 100000 && !byFpr.empty(); ++i) {
        const GpgME::Key &key = byFpr[rng() % byFpr.size()];
        fprs.emplace_back(key.primaryFingerprint());
        keyIDs.emplace_back(key.keyID());
    }
    size_t found = 0;
    auto start = Clock::now();
    for (const auto &fpr : fprs) {
        const auto it
            = std::lower_bound(byFpr.begin(), byFpr.end(), fpr.c_str(), [](const GpgME::Key &k, const char *s) {
                  return Vemo::_detail::compareNullFirst(k.primaryFingerprint(), s) < 0;
              });
        found += it != byFpr.end() && std::strcmp(it->primaryFingerprint(), fpr.c_str()) == 0;
    }
    const double fprNs = msSince(start) * 1e6 / std::max<size_t>(1, fprs.size());
    start = Clock::now();
    for (const auto &id : keyIDs) {
        const auto it = std::lower_bound(byKeyID.begin(), byKeyID.end(), id.c_str(),
            [](const GpgME::Key &k, const char *s) { return Vemo::_detail::compareNullFirst(k.keyID(), s) < 0; });
        found += it != byKeyID.end() && std::strcmp(it->keyID(), id.c_str()) == 0;
    }
    const double idNs = msSince(start) * 1e6 / std::max<size_t>(1, keyIDs.size());
    std::printf("look-up by fingerprint: %.0f ns, by key ID: %.0f ns (%zu of %zu found)\n", fprNs, idNs, found,
        fprs.size() + keyIDs.size());

    // The heap the cached keys hold: engine records and the seven indexes together, and the
    // indexes alone.
    size_t indexBytes = 0;
    indexBytes += (idx.keysByFingerprint().capacity() + idx.keysByKeyID().capacity() + idx.keysByChainID().capacity())
        * sizeof(GpgME::Key);
    indexBytes += idx.keysByEmail().capacity() * sizeof(std::pair<std::string, GpgME::Key>);
    for (const auto &entry : idx.keysByEmail()) {
        indexBytes += entry.first.capacity() > 15 ? entry.first.capacity() + 1 : 0;
    }
    indexBytes
        += (idx.subkeysByFingerprint().capacity() + idx.subkeysByKeyID().capacity() + idx.subkeysByKeygrip().capacity())
        * sizeof(GpgME::Subkey);
    const size_t before = heapInUse();
    cache->setKeys({});
    const size_t after = heapInUse();
    const size_t perKey = keyCount ? (before - after) / keyCount : 0;
    std::printf("memory per key: %zu bytes with the engine's records, of which the indexes %zu bytes\n", perKey,
        keyCount ? indexBytes / keyCount : 0);
    return 0;
}
