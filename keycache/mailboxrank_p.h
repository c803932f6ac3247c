#pragma once

// What findBestByMailBox ranks a key by, for one address of the key: worked out once when the key
// is indexed under that address and kept beside the index entry, so that ranking the candidates
// of an address reads one small contiguous record each instead of the key's engine records
// (subkeys, user IDs), which lie scattered on the heap.

#include <gpgme++/key.h>

#include <cstdint>

namespace Vemo::_detail {

struct MailboxRank
{
    enum Flag : std::uint8_t {
        HasSign = 0x01, // some subkey can sign, usable or not
        HasEncrypt = 0x02, // some subkey can encrypt, usable or not
        HasSecret = 0x04,
        Expired = 0x08,
        Good = 0x10, // neither expired, revoked, invalid nor disabled
        // The list of user IDs does not serve: the address has bytes beyond ASCII (which the
        // index matches less strictly than the ranking) or more user IDs carry it than the list
        // holds. The look-up reads the key's user IDs then.
        ReadUserIDs = 0x20,
    };
    static constexpr int maxUserIDs = 16;

    // The newest creation time (above 0) of a subkey that is neither revoked, invalid nor
    // disabled: of any such subkey, of one that can sign, of one that can encrypt.
    std::int64_t anyTime = 0;
    std::int64_t signTime = 0;
    std::int64_t encryptTime = 0;
    // The user IDs whose address is the indexed one, in the key's order, four bits each: the
    // validity and (bit 3) whether the user ID is good.
    std::uint64_t userIDs = 0;
    std::uint8_t userIDCount = 0;
    std::uint8_t protocol = GpgME::UnknownProtocol;
    std::uint8_t flags = 0;

    static int validityOf(std::uint8_t bits) { return bits & 0x7; }
    static bool isGood(std::uint8_t bits) { return bits & 0x8; }
    std::uint8_t userID(int i) const { return std::uint8_t((userIDs >> (4 * i)) & 0xf); }
};

// The rank of key for lowerAddress (ASCII letters in lower case), as it is indexed under an
// address whose ASCII letters lower-cased give lowerAddress.
MailboxRank mailboxRank(const GpgME::Key &key, const char *lowerAddress, bool asciiAddress);

} // namespace Vemo::_detail
