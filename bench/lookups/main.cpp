// Measures the key cache's look-ups (findByFingerprint, findByKeyIDOrFingerprint,
// findBestByMailBox, findSigningKeysByMailbox) on caches of growing size, to show that they stay
// logarithmic, and the filter manager on every key of the cache: the appearance look-ups a model
// makes while painting (colours, font, icon) and matching all keys against the filters.
//
// The keys are hand-made (two subkeys, one or two user IDs, every tenth with a secret key, two
// keys per address), so no engine is needed and every run is the same.
//
// --quick (ctest) times nothing: on these keys and on a corpus of every kind of candidate it
// checks that findBestByMailBox, which ranks from what the e-mail index keeps beside its entries,
// gives the key that the keys' own records give.

#include "../benchhome.h"
#include "../median.h"

#include <Vemo/filters/keyfilter.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/keycache.h>

#include "support/keybuilder.h"
#include "support/mailboxreference.h"

#include <QAbstractItemModel>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gpgme++/key.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Corpus
{
    Vemo::Test::KeyArena arena;
    std::vector<GpgME::Key> keys;
    std::vector<std::string> fingerprints;
    std::vector<std::string> keyIds;
    std::vector<std::string> addresses;
};

void makeKeys(Corpus &corpus, int count, std::mt19937 &random)
{
    std::uniform_int_distribution<int> hex(0, 15);
    const char digits[] = "0123456789ABCDEF";
    auto fingerprint = [&] {
        std::string s(40, '0');
        for (char &c : s) {
            c = digits[hex(random)];
        }
        return s;
    };
    for (int i = 0; i < count; ++i) {
        const std::string fpr = fingerprint();
        const std::string address = "user" + std::to_string(i / 2) + "@example.org";
        const bool secret = i % 10 == 0;
        auto b = corpus.arena.key();
        b.protocol(GpgME::OpenPGP).fingerprint(fpr.c_str()).secret(secret).keyListMode(GpgME::Local | GpgME::Validate);
        b.canCertify().canSign().canEncrypt();
        b.subkey().fingerprint(fpr.c_str()).capabilities("sc").timestamp(1600000000 + i).secret(secret);
        b.subkey().fingerprint(fingerprint().c_str()).capabilities("e").timestamp(1600000000 + i).secret(secret);
        const std::string uid = "User " + std::to_string(i) + " <" + address + ">";
        b.userID(uid.c_str()).address(address.c_str()).validity(GpgME::UserID::Validity(i % 6));
        if (i % 3 == 0) {
            const std::string second = "work" + std::to_string(i) + "@example.net";
            b.userID(("User " + std::to_string(i) + " <" + second + ">").c_str()).address(second.c_str());
        }
        corpus.keys.push_back(b.key());
        corpus.fingerprints.push_back(fpr);
        corpus.keyIds.push_back(fpr.substr(24));
        corpus.addresses.push_back(address);
    }
}

// Median time of one call in microseconds, from rounds of batch calls each.
template<typename F>
double microsecondsPerCall(int rounds, int batch, F &&call)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < batch; ++i) {
            call(r * batch + i);
        }
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / batch);
    }
    return median(times);
}

template<typename F>
double milliseconds(int rounds, F &&call)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        call();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median(times);
}

// Every address of the corpus (and its variants) with every protocol and usage: the cache's answer
// against the reference. The number of differences.
int compareBestByMailBox(const Vemo::KeyCache &cache, const std::vector<std::string> &addresses)
{
    int differences = 0;
    for (const std::string &address : addresses) {
        for (const GpgME::Protocol protocol : {GpgME::OpenPGP, GpgME::CMS, GpgME::UnknownProtocol}) {
            for (int usage = Vemo::KeyCache::AnyUsage; usage <= Vemo::KeyCache::AuthenticationUsage; ++usage) {
                const auto u = Vemo::KeyCache::KeyUsage(usage);
                const GpgME::Key best = cache.findBestByMailBox(address.c_str(), protocol, u);
                const GpgME::Key expected = Vemo::Test::referenceBestByMailBox(cache, address.c_str(), protocol, u);
                if (qstrcmp(best.primaryFingerprint(), expected.primaryFingerprint()) != 0 && ++differences <= 20) {
                    std::printf("differs: \"%s\", protocol %d, usage %d: %s instead of %s\n", address.c_str(),
                        int(protocol), usage, best.primaryFingerprint(), expected.primaryFingerprint());
                }
            }
        }
    }
    return differences;
}

int quickCheck(const std::shared_ptr<Vemo::KeyCache> &cache)
{
    int differences = 0;
    std::size_t addresses = 0;
    {
        Corpus corpus;
        std::mt19937 random(42);
        makeKeys(corpus, 2500, random);
        cache->setKeys(corpus.keys);
        differences += compareBestByMailBox(*cache, corpus.addresses);
        addresses += corpus.addresses.size();
        cache->setKeys({});
    }
    {
        Vemo::Test::KeyArena arena;
        const Vemo::Test::MailboxCorpus corpus = Vemo::Test::makeMailboxCorpus(arena, 1500, 7);
        cache->setKeys(corpus.keys);
        differences += compareBestByMailBox(*cache, corpus.addresses);
        addresses += corpus.addresses.size();
        cache->setKeys({});
    }
    std::printf("findBestByMailBox: %zu addresses, each with 3 protocols and 5 usages: %d differences\n", addresses,
        differences);
    return differences == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A private configuration with three appearance filters, as an application would have them.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(config.filePath(QStringLiteral("none"))));
    {
        QFile file(config.filePath(QStringLiteral("libvemorarc")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("[Key Filter #1]\nis-expired=true\nforeground-color=255,0,0\nmatch-contexts=appearance\n"
                       "[Key Filter #2]\nis-revoked=true\nfont-strikeout=true\nmatch-contexts=appearance\n"
                       "[Key Filter #3]\nhas-secret-key=true\nfont-bold=true\nbackground-color=230,230,255\n"
                       "icon=security-high\nmatch-contexts=appearance\n");
        }
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("rounds"), QStringLiteral("Rounds per measurement (default 51)."), QStringLiteral("N")});
    parser.addOption(
        {QStringLiteral("quick"), QStringLiteral("Check the look-ups against the keys' own records; no timing.")});
    parser.process(app);
    const int rounds = std::max(
        1, parser.value(QStringLiteral("rounds")).toInt() > 0 ? parser.value(QStringLiteral("rounds")).toInt() : 51);
    // The mailbox look-ups write a debug line per rejected key; keep them out of the timing.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    const bool checking = parser.isSet(QStringLiteral("quick"));
    const Bench::BenchHome home(
        "vemo-bench-lookups", checking ? Bench::BenchHome::TestRunner : Bench::BenchHome::GivenOrOwn, QString());
    if (!home.isValid()) {
        return 2;
    }
    const auto cache = Vemo::KeyCache::mutableInstance();
    if (checking) {
        const int result = quickCheck(cache);
        delete Vemo::KeyFilterManager::instance();
        return result;
    }
    std::mt19937 random(42);
    std::printf("%8s %14s %14s %14s %14s   (median microseconds per call)\n", "keys", "byFingerprint", "byKeyIDOrFpr",
        "bestByMailBox", "signingByMbox");
    int corpusSize = 0;
    Corpus corpus;
    for (int size : {2500, 5000, 10000, 20000}) {
        makeKeys(corpus, size - corpusSize, random);
        corpusSize = size;
        cache->setKeys(corpus.keys);
        std::uniform_int_distribution<int> pick(0, size - 1);
        std::vector<int> order(rounds * 200);
        for (int &i : order) {
            i = pick(random);
        }
        size_t found = 0;
        const double byFpr = microsecondsPerCall(
            rounds, 200, [&](int i) { found += !cache->findByFingerprint(corpus.fingerprints[order[i]]).isNull(); });
        const double byId = microsecondsPerCall(
            rounds, 200, [&](int i) { found += !cache->findByKeyIDOrFingerprint(corpus.keyIds[order[i]]).isNull(); });
        const double best = microsecondsPerCall(rounds, 200, [&](int i) {
            found += !cache
                          ->findBestByMailBox(
                              corpus.addresses[order[i]].c_str(), GpgME::OpenPGP, Vemo::KeyCache::EncryptUsage)
                          .isNull();
        });
        const double signing = microsecondsPerCall(rounds, 200, [&](int i) {
            found += cache->findSigningKeysByMailbox(QString::fromStdString(corpus.addresses[order[i]])).size();
        });
        std::printf("%8d %14.3f %14.3f %14.3f %14.3f   (%zu hits)\n", size, byFpr, byId, best, signing, found);
    }

    // The filter manager on the 10,000-key cache, as a model painting every row.
    cache->setKeys(std::vector<GpgME::Key>(corpus.keys.begin(), corpus.keys.begin() + 10000));
    const auto &keys = cache->keys();
    const Vemo::KeyFilterManager *manager = Vemo::KeyFilterManager::instance();
    const QFont base;
    size_t sink = 0;
    const double appearance = milliseconds(std::max(3, rounds / 5), [&] {
        for (const GpgME::Key &key : keys) {
            sink += manager->fgColor(key).isValid() + manager->bgColor(key).isValid();
            sink += manager->font(key, base).bold();
            sink += manager->icon(key).isNull();
        }
    });
    const double matching = milliseconds(std::max(3, rounds / 5), [&] {
        for (const GpgME::Key &key : keys) {
            sink += manager->filtersMatching(key, Vemo::KeyFilter::Filtering).size();
        }
    });
    std::printf("filter manager, %zu keys, %zu filters: appearance look-ups (fg, bg, font, icon) %.2f ms"
                " (%.3f us per key); filtersMatching(Filtering) %.2f ms   (%zu)\n",
        keys.size(), size_t(manager->model()->rowCount()), appearance, appearance * 1000 / keys.size(), matching, sink);

    cache->setKeys({});
    delete Vemo::KeyFilterManager::instance();
    return 0;
}
