#pragma once

// One sorted index of the key cache: its entries and, beside them, the first eight bytes of each
// entry's sort string packed into one number. Searches, sorts and merges compare these numbers,
// which lie in one contiguous block, and read an entry's own string (inside the engine's record,
// somewhere on the heap) only when two numbers tie. That keeps a look-up at a few cache misses
// also when the key ring no longer fits the processor's caches.

#include <Vemo/keycache/keyorder.h>

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Vemo::_detail {

inline char toLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first eight bytes of s as a big-endian number, a shorter string padded with zero bytes, so
// that s < t byte-wise implies prefix(s) <= prefix(t). Null gives 0, as the empty string does;
// the full comparison tells the two apart. Folded lower-cases ASCII letters first, which is the
// order qstricmp compares in.
template<bool Folded>
std::uint64_t sortPrefix(const char *s)
{
    std::uint64_t prefix = 0;
    int i = 0;
    if (s) {
        for (; i < 8 && s[i]; ++i) {
            prefix = (prefix << 8) | static_cast<unsigned char>(Folded ? toLowerAscii(s[i]) : s[i]);
        }
    }
    return i == 0 ? 0 : prefix << (8 * (8 - i));
}

// What an index keeps beside each entry when its traits ask for it (a type Summary and static
// Summary summarize(const T &)): data that look-ups would otherwise read from the engine's
// records of every candidate, in one more contiguous block.
template<typename Traits>
concept SummarizingTraits = requires { typename Traits::Summary; };

template<typename Traits>
struct SummaryOf
{
    struct type
    {
    };
};

template<SummarizingTraits Traits>
struct SummaryOf<Traits>
{
    using type = typename Traits::Summary;
};

// Traits: static const char *sortString(const T &), static constexpr bool folded (qstricmp
// instead of the byte-wise null-first order), static int tieBreak(const T &, const T &) for an
// order among entries with equal strings (0: none); optionally a Summary (above).
template<typename T, typename Traits>
class SortedIndex
{
public:
    using Summary = typename SummaryOf<Traits>::type;
    static constexpr bool summarizing = SummarizingTraits<Traits>;

    const std::vector<T> &entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    const T &operator[](std::size_t i) const { return m_entries[i]; }
    const Summary &summary(std::size_t i) const
        requires summarizing
    {
        return m_summaries[i];
    }

    void clear()
    {
        m_entries = {};
        m_prefixes = {};
        m_summaries = {};
    }

    static int compareStrings(const char *lhs, const char *rhs)
    {
        return Traits::folded ? qstricmp(lhs, rhs) : compareNullFirst(lhs, rhs);
    }

    static std::uint64_t prefixOf(const char *s) { return sortPrefix<Traits::folded>(s); }

    // The given entries in index order; entries that sort equal keep their given order.
    static SortedIndex sorted(std::vector<T> &&entries)
    {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
        order.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            order.emplace_back(prefixOf(Traits::sortString(entries[i])), static_cast<std::uint32_t>(i));
        }
        std::sort(order.begin(), order.end(), [&entries](const auto &lhs, const auto &rhs) {
            if (lhs.first != rhs.first) {
                return lhs.first < rhs.first;
            }
            const int c = compareEntries(entries[lhs.second], entries[rhs.second]);
            return c != 0 ? c < 0 : lhs.second < rhs.second;
        });
        SortedIndex result;
        result.m_entries.reserve(entries.size());
        result.m_prefixes.reserve(entries.size());
        if constexpr (summarizing) {
            result.m_summaries.reserve(entries.size());
        }
        for (const auto &[prefix, i] : order) {
            if constexpr (summarizing) {
                result.m_summaries.push_back(Traits::summarize(entries[i]));
            }
            result.m_entries.push_back(std::move(entries[i]));
            result.m_prefixes.push_back(prefix);
        }
        return result;
    }

    // Merges the sorted added entries in; of entries that sort equal, the added ones come first.
    void merge(SortedIndex &&added)
    {
        if (empty()) {
            *this = std::move(added);
            return;
        }
        if (added.empty()) {
            return;
        }
        SortedIndex merged;
        const std::size_t total = size() + added.size();
        merged.m_entries.reserve(total);
        merged.m_prefixes.reserve(total);
        if constexpr (summarizing) {
            merged.m_summaries.reserve(total);
        }
        std::size_t o = 0;
        std::size_t a = 0;
        while (o < size() && a < added.size()) {
            const bool oldFirst = m_prefixes[o] != added.m_prefixes[a]
                ? m_prefixes[o] < added.m_prefixes[a]
                : compareEntries(m_entries[o], added.m_entries[a]) < 0;
            if (oldFirst) {
                merged.take(*this, o++);
            } else {
                merged.take(added, a++);
            }
        }
        while (o < size()) {
            merged.take(*this, o++);
        }
        while (a < added.size()) {
            merged.take(added, a++);
        }
        *this = std::move(merged);
    }

    // The positions [first, second) of the entries whose string equals s.
    std::pair<std::size_t, std::size_t> equalRange(const char *s) const
    {
        const std::uint64_t prefix = prefixOf(s);
        const auto lo = std::lower_bound(m_prefixes.cbegin(), m_prefixes.cend(), prefix);
        const auto hi = std::upper_bound(lo, m_prefixes.cend(), prefix);
        auto first = static_cast<std::size_t>(lo - m_prefixes.cbegin());
        auto last = static_cast<std::size_t>(hi - m_prefixes.cbegin());
        // Within one prefix the entries are sorted by their strings as well.
        first = partitionPoint(first, last, [s](const char *entry) { return compareStrings(entry, s) < 0; });
        last = partitionPoint(first, last, [s](const char *entry) { return compareStrings(entry, s) <= 0; });
        return {first, last};
    }

    // The first entry whose string equals s, or null.
    const T *find(const char *s) const
    {
        const auto [first, last] = equalRange(s);
        return first != last ? &m_entries[first] : nullptr;
    }

    // Erases, among the entries whose string equals s, those that match.
    template<typename Match>
    void eraseEqual(const char *s, Match match)
    {
        const auto [first, last] = equalRange(s);
        std::size_t kept = first;
        for (std::size_t i = first; i < last; ++i) {
            if (!match(m_entries[i])) {
                if (kept != i) {
                    m_entries[kept] = std::move(m_entries[i]);
                    m_prefixes[kept] = m_prefixes[i];
                    if constexpr (summarizing) {
                        m_summaries[kept] = m_summaries[i];
                    }
                }
                ++kept;
            }
        }
        m_entries.erase(m_entries.begin() + kept, m_entries.begin() + last);
        m_prefixes.erase(m_prefixes.begin() + kept, m_prefixes.begin() + last);
        if constexpr (summarizing) {
            m_summaries.erase(m_summaries.begin() + kept, m_summaries.begin() + last);
        }
    }

    // Erases the entries that sort equal to entry, its tie-break included: a binary search also
    // within a long run of equal strings.
    void eraseEqualTo(const T &entry)
    {
        const auto [first, last] = equalRange(Traits::sortString(entry));
        const auto begin = m_entries.begin();
        const auto from = std::partition_point(
            begin + first, begin + last, [&entry](const T &e) { return Traits::tieBreak(e, entry) < 0; });
        const auto to = std::partition_point(
            from, begin + last, [&entry](const T &e) { return Traits::tieBreak(e, entry) <= 0; });
        m_prefixes.erase(m_prefixes.begin() + (from - begin), m_prefixes.begin() + (to - begin));
        if constexpr (summarizing) {
            m_summaries.erase(m_summaries.begin() + (from - begin), m_summaries.begin() + (to - begin));
        }
        m_entries.erase(from, to);
    }

private:
    static int compareEntries(const T &lhs, const T &rhs)
    {
        const int c = compareStrings(Traits::sortString(lhs), Traits::sortString(rhs));
        return c != 0 ? c : Traits::tieBreak(lhs, rhs);
    }

    template<typename Pred>
    std::size_t partitionPoint(std::size_t first, std::size_t last, Pred pred) const
    {
        while (first < last) {
            const std::size_t mid = first + (last - first) / 2;
            if (pred(Traits::sortString(m_entries[mid]))) {
                first = mid + 1;
            } else {
                last = mid;
            }
        }
        return first;
    }

    void take(SortedIndex &from, std::size_t i)
    {
        m_entries.push_back(std::move(from.m_entries[i]));
        m_prefixes.push_back(from.m_prefixes[i]);
        if constexpr (summarizing) {
            m_summaries.push_back(from.m_summaries[i]);
        }
    }

    std::vector<T> m_entries;
    std::vector<std::uint64_t> m_prefixes;
    // Empty unless the traits summarize.
    std::vector<Summary> m_summaries;
};

} // namespace Vemo::_detail
