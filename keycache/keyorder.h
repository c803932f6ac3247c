#pragma once

// The one string order of the key cache's indexes and of a group's key set: a null string sorts
// before every other string, two null strings are equal, and non-null strings compare byte-wise.

#include <gpgme++/key.h>

#include <cstring>
#include <functional>

namespace Vemo::_detail {

inline int compareNullFirst(const char *lhs, const char *rhs)
{
    if (!lhs) {
        return rhs ? -1 : 0;
    }
    if (!rhs) {
        return 1;
    }
    return std::strcmp(lhs, rhs);
}

// Orders keys by primary fingerprint and subkeys by their own fingerprint; Op is the comparison
// applied to the three-way result against 0 (std::less gives ascending order, std::equal_to
// equality).
template<template<typename> class Op>
struct ByFingerprint
{
    static const char *fingerprintOf(const char *s) { return s; }
    static const char *fingerprintOf(const GpgME::Key &key) { return key.primaryFingerprint(); }
    static const char *fingerprintOf(const GpgME::Subkey &subkey) { return subkey.fingerprint(); }

    template<typename L, typename R>
    bool operator()(const L &lhs, const R &rhs) const
    {
        return Op<int>()(compareNullFirst(fingerprintOf(lhs), fingerprintOf(rhs)), 0);
    }
};

// The ascending fingerprint order and the matching equality, for the algorithms of <algorithm>.
inline constexpr ByFingerprint<std::less> lessByFingerprint {};
inline constexpr ByFingerprint<std::equal_to> equalByFingerprint {};

} // namespace Vemo::_detail
