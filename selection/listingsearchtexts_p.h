#pragma once

// The user IDs of the key cache's keys as the key list filter searches them, made once per listing
// for the filter proxies of every selection combo. Each combo filters the same listing for its own
// address; without this, each made the texts of every key again for its own model.
//
// A key is found by its engine record (the address of the fingerprint inside it, as the models'
// records are); the texts hold the keys, so no address is reused while they live. What a text is
// made of comes from the engine record alone, so texts of an older listing stay true for the keys
// they hold; a new listing (the cache's keysMayHaveChanged, or another cache) makes new ones on
// the next request, for the keys it brought.

#include <QString>

#include <gpgme++/key.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Vemo::Selection {

class ListingSearchTexts
{
public:
    // The pairs of neighbouring characters a text holds, as bits: a key whose text lacks a bit of
    // the searched text's does not hold it, and is passed over without a search.
    using Signature = std::array<std::uint64_t, 2>;

    // The texts of the cache's current listing; null while the cache has not listed (its keys
    // would be waited for).
    static std::shared_ptr<const ListingSearchTexts> current();
    // Raised with every change of the cache's keys, the end of each of its listings and the end
    // of the cache: texts made at an older count are not the current listing's, and a listing
    // that was not there may be there now.
    static std::uint64_t listingCount();

    std::uint64_t madeAt() const { return m_madeAt; }
    // The place in the listing of the key whose engine record holds the fingerprint (its
    // primaryFingerprint()), or -1 when the record is not one of the listing's; looked at first
    // at the place given.
    int indexOf(const char *fingerprint, int likelyPlace = -1) const;
    // Whether the filter's text search of the key is the search of its user IDs: the key has no
    // tags to search, and its fingerprints hold only digits and the letters A to F.
    bool userIDsDecide(int index) const { return m_userIDsDecide[std::size_t(index)]; }
    // The places of the keys whose user IDs hold the folded text, in ascending order.
    std::vector<int> holding(const QString &folded) const;

    explicit ListingSearchTexts(std::vector<GpgME::Key> keys, std::uint64_t madeAt);

private:
    const std::vector<GpgME::Key> m_keys;
    const std::uint64_t m_madeAt;
    // The keys' primary fingerprints, by place and the other way round.
    std::vector<const char *> m_fingerprints;
    std::unordered_map<const void *, int> m_places;
    // Every key's folded user IDs, each separated from the next by a null character, and each key's
    // text ended by one: a text without null characters is found within one user ID only.
    QString m_texts;
    // Where each key's text starts, and the end of the last one.
    std::vector<qsizetype> m_starts;
    std::vector<bool> m_userIDsDecide;
    std::vector<Signature> m_signatures;
};

} // namespace Vemo::Selection
