#include <Vemo/selection/listingsearchtexts_p.h>

// Before the key cache's header: its inputs name a KeyCache of their own.
#include <Vemo/models/keyrowrecord_p.h>

#include <Vemo/keycache/keycache.h>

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
    static Watch w;
    return w;
}

bool isUpperHex(const char *text)
{
    if (!text) {
        return false;
    }
    for (; *text; ++text) {
        if (!((*text >= '0' && *text <= '9') || (*text >= 'A' && *text <= 'F'))) {
            return false;
        }
    }
    return true;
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
    if (!cache->initialized()) {
        return {};
    }
    if (w.cache != cache.get()) {
        w.cache = cache.get();
        ++w.count;
        const auto changed = [] { ++watch().count; };
        QObject::connect(cache.get(), &KeyCache::keysMayHaveChanged, cache.get(), changed);
        QObject::connect(cache.get(), &QObject::destroyed, cache.get(), changed);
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
    m_starts.reserve(m_keys.size() + 1);
    m_userIDsDecide.reserve(m_keys.size());
    for (const GpgME::Key &key : m_keys) {
        const int place = int(m_starts.size());
        m_starts.push_back(m_texts.size());
        if (const char *fingerprint = key.primaryFingerprint()) {
            m_places.emplace(fingerprint, place);
        }
        for (unsigned int i = 0, n = key.numUserIDs(); i < n; ++i) {
            // The text the filter searches, made by the functions it makes it with.
            m_texts += foldedForSearch(userIDSearchText(key.userID(i)));
            m_texts += QChar(0);
        }
        if (key.numUserIDs() == 0) {
            m_texts += QChar(0);
        }
        bool decide = !(key.keyListMode() & GpgME::SignatureNotations);
        for (unsigned int i = 0, n = key.numSubkeys(); decide && i < n; ++i) {
            decide = isUpperHex(key.subkey(i).fingerprint());
        }
        m_userIDsDecide.push_back(decide);
    }
    m_starts.push_back(m_texts.size());
}

int ListingSearchTexts::indexOf(const GpgME::Key &key, int likelyPlace) const
{
    const char *fingerprint = key.primaryFingerprint();
    if (!fingerprint) {
        return -1;
    }
    if (likelyPlace >= 0 && std::size_t(likelyPlace) < m_keys.size()
        && m_keys[std::size_t(likelyPlace)].primaryFingerprint() == fingerprint) {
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
    const QStringMatcher matcher(folded, Qt::CaseSensitive);
    const QStringView texts(m_texts);
    qsizetype from = 0;
    while (true) {
        const qsizetype found = matcher.indexIn(texts, from);
        if (found < 0) {
            break;
        }
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), found);
        result.push_back(int(next - m_starts.begin()) - 1);
        // The next key's text: one place is enough.
        from = *next;
    }
    return result;
}
