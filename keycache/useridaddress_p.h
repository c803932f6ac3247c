#pragma once

// The one rule for the address a user ID holds. Every part of the library that shows a user ID's
// address, indexes keys by address or chooses a key for an address asks here, so that what is
// shown is what the look-ups find and what is chosen.

#include <Vemo/vemo_export.h>

#include <QString>

#include <gpgme++/key.h>

#include <string>
#include <string_view>

namespace Vemo {

// The address of a user ID the way the engine's own look-up by address ("<addr>") finds it.
// OpenPGP: the text between the user ID's first "<" and the first ">" after it, or the whole user
// ID when it holds no "<" and is a plain address ("local@domain"); an address in a comment before
// it, a second "<…>" after it and a "(comment)" with brackets do not count. S/MIME: the text of
// a "<…>" user ID, else the EMAIL attribute of the subject. Empty when the user ID holds none.
// The text is as the user ID writes it; compare it without regard to the case of ASCII letters.
VEMO_TESTS_EXPORT std::string userIDAddress(const GpgME::UserID &userID);
// The OpenPGP rule above on the text of a user ID (a certification's signer, say).
VEMO_TESTS_EXPORT std::string_view openPgpUserIDAddress(std::string_view userID);

// Whether the user ID speaks for its address when a key is chosen for one: a revoked or invalid
// user ID no longer binds the address to the key.
VEMO_TESTS_EXPORT bool userIDCountsForAddress(const GpgME::UserID &userID);

// Whether the user ID holds this address and counts for it. Letter case of ASCII letters does not
// matter; an empty address matches no user ID.
VEMO_TESTS_EXPORT bool userIDHoldsAddress(const GpgME::UserID &userID, std::string_view address);
VEMO_TESTS_EXPORT bool userIDHoldsAddress(const GpgME::UserID &userID, const QString &address);
// Whether some user ID of the key holds this address and counts for it.
VEMO_TESTS_EXPORT bool keyHoldsAddress(const GpgME::Key &key, std::string_view address);
VEMO_TESTS_EXPORT bool keyHoldsAddress(const GpgME::Key &key, const QString &address);

} // namespace Vemo
