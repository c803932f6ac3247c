#include <Vemo/selection/listingsearchtexts_p.h>

#include <Vemo/keycache/keycache.h>
#include <Vemo/models/keyrowrecord_p.h>

#include <QPointer>
#include <QStringMatcher>

#include <algorithm>

using namespace Vemo;
using namespace Vemo::Selection;

namespace {

struct Watch
{
    QPointer<const KeyCache> cache;
    std::uint64_t count = 1;
    std::weak_ptr<const ListingSearchTexts> latest;
};

Watch &watch()
{
    // Never destroyed: the end of a cache kept to the end of the process (by a combo in a static
    // holder, say) raises the count, and a filter may still ask for the texts while it goes.
    static Watch *const w = new Watch;
    return *w;
}

using Signature = ListingSearchTexts::Signature;

// The pairs of neighbouring characters of a text, each setting one of the signature's bits: a
// text that holds another holds all of its pairs. Pairs across a null character are left out.
void addPairs(Signature &signature, QStringView text)
{
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t first = text[i - 1].unicode();
        const char16_t second = text[i].unicode();
        if (first == 0 || second == 0) {
            continue;
        }
        const std::uint64_t bit = ((std::uint64_t(first) << 16 | second) * 0x9E3779B97F4A7C15ULL) >> 57;
        signature[bit >> 6] |= std::uint64_t(1) << (bit & 63);
    }
}

} // namespace

std::uint64_t ListingSearchTexts::listingCount()
{
    return watch().count;
}

std::shared_ptr<const ListingSearchTexts> ListingSearchTexts::current()
{
    Watch &w = watch();
    const std::shared_ptr<const KeyCache> cache = KeyCache::instance();
    if (w.cache != cache.get()) {
        w.cache = cache.get();
        ++w.count;
        const auto changed = [] { ++watch().count; };
        QObject::connect(cache.get(), &KeyCache::keysMayHaveChanged, cache.get(), changed);
        QObject::connect(cache.get(), &KeyCache::keyListingDone, cache.get(), changed);
        QObject::connect(cache.get(), &QObject::destroyed, cache.get(), changed);
    }
    if (!cache->initialized()) {
        return {};
    }
    std::shared_ptr<const ListingSearchTexts> texts = w.latest.lock();
    if (!texts || texts->madeAt() != w.count) {
        texts = std::make_shared<const ListingSearchTexts>(cache->keys(), w.count);
        w.latest = texts;
    }
    return texts;
}

ListingSearchTexts::ListingSearchTexts(std::vector<GpgME::Key> keys, std::uint64_t madeAt)
    : m_keys(std::move(keys)), m_madeAt(madeAt)
{
    m_places.reserve(m_keys.size());
    m_fingerprints.reserve(m_keys.size());
    m_starts.reserve(m_keys.size() + 1);
    m_userIDsDecide.reserve(m_keys.size());
    m_signatures.reserve(m_keys.size());
    for (const GpgME::Key &key : m_keys) {
        const int place = int(m_starts.size());
        m_starts.push_back(m_texts.size());
        const char *fingerprint = key.primaryFingerprint();
        m_fingerprints.push_back(fingerprint);
        if (fingerprint) {
            m_places.emplace(fingerprint, place);
        }
        // The text the filter searches, made by the function it makes it with.
        m_texts += keySearchText(key);
        m_texts += QChar(0);
        Signature signature = {};
        addPairs(signature, QStringView(m_texts).sliced(m_starts.back()));
        m_signatures.push_back(signature);
        m_userIDsDecide.push_back(!(key.keyListMode() & GpgME::SignatureNotations) && keyFingerprintsAreUpperHex(key));
    }
    m_starts.push_back(m_texts.size());
}

int ListingSearchTexts::indexOf(const char *fingerprint, int likelyPlace) const
{
    if (!fingerprint) {
        return -1;
    }
    if (likelyPlace >= 0 && std::size_t(likelyPlace) < m_keys.size()
        && m_fingerprints[std::size_t(likelyPlace)] == fingerprint) {
        return likelyPlace;
    }
    const auto it = m_places.find(fingerprint);
    return it == m_places.end() ? -1 : it->second;
}

std::vector<int> ListingSearchTexts::holding(const QString &folded) const
{
    std::vector<int> result;
    if (folded.isEmpty() || folded.contains(QChar(0))) {
        return result;
    }
    Signature wanted = {};
    addPairs(wanted, folded);
    const QStringMatcher matcher(folded, Qt::CaseSensitive);
    const QStringView texts(m_texts);
    for (std::size_t place = 0; place < m_signatures.size(); ++place) {
        const Signature &signature = m_signatures[place];
        if ((signature[0] & wanted[0]) != wanted[0] || (signature[1] & wanted[1]) != wanted[1]) {
            continue;
        }
        const qsizetype start = m_starts[place];
        if (matcher.indexIn(texts.sliced(start, m_starts[place + 1] - start)) >= 0) {
            result.push_back(int(place));
        }
    }
    return result;
}
