#include <Vemo/keycache/useridaddress_p.h>

#include <Vemo/keycache/sortedindex_p.h>
#include <Vemo/qgpgme/dn.h>

#include <QByteArray>

#include <algorithm>

using namespace Vemo;

std::string_view Vemo::openPgpUserIDAddress(std::string_view userID)
{
    const std::size_t open = userID.find('<');
    if (open == std::string_view::npos) {
        // Only a user ID that is an address as a whole is found by it; the engine's check of a
        // plain address is gpgme's (the text lower-cased when it passes, empty when not).
        return GpgME::UserID::addrSpecFromString(std::string(userID).c_str()).empty() ? std::string_view() : userID;
    }
    const std::size_t close = userID.find('>', open + 1);
    if (close == std::string_view::npos) {
        return {};
    }
    return userID.substr(open + 1, close - open - 1);
}

namespace {

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return _detail::toLowerAscii(a) == _detail::toLowerAscii(b);
    }) != text.end();
}

// The address of the user ID as a view into its own text where it is a piece of it (always but for
// an S/MIME subject's EMAIL attribute, which is decoded into storage).
std::string_view addressOf(const GpgME::UserID &userID, std::string &storage)
{
    const char *id = userID.id();
    if (!id || !*id) {
        // No text to judge by (a user ID made by hand, never one of the engine's): the address
        // gpgme worked out for it.
        storage = userID.addrSpec();
        return storage;
    }
    if (userID.parent().protocol() != GpgME::CMS || *id == '<') {
        return openPgpUserIDAddress(id);
    }
    // Most subjects name no e-mail address; those are not parsed at all, as look-ups ask often.
    const std::string_view subject(id);
    if (!containsIgnoringCase(subject, "email") && subject.find("1.2.840.113549.1.9.1") == std::string_view::npos) {
        return {};
    }
    storage = QGpgME::DN(id)[QStringLiteral("EMAIL")].trimmed().toStdString();
    return storage;
}

// Two addresses are the same when they differ at most in the case of ASCII letters.
bool sameAddress(std::string_view lhs, std::string_view rhs)
{
    return lhs.size() == rhs.size() && std::equal(lhs.begin(), lhs.end(), rhs.begin(), [](char a, char b) {
        return _detail::toLowerAscii(a) == _detail::toLowerAscii(b);
    });
}

} // namespace

std::string Vemo::userIDAddress(const GpgME::UserID &userID)
{
    std::string storage;
    return std::string(addressOf(userID, storage));
}

bool Vemo::userIDCountsForAddress(const GpgME::UserID &userID)
{
    return !userID.isNull() && !userID.isRevoked() && !userID.isInvalid();
}

bool Vemo::userIDHoldsAddress(const GpgME::UserID &userID, std::string_view address)
{
    if (address.empty() || !userIDCountsForAddress(userID)) {
        return false;
    }
    std::string storage;
    return sameAddress(addressOf(userID, storage), address);
}

bool Vemo::userIDHoldsAddress(const GpgME::UserID &userID, const QString &address)
{
    const QByteArray utf8 = address.toUtf8();
    return userIDHoldsAddress(userID, std::string_view(utf8.constData(), utf8.size()));
}

bool Vemo::keyHoldsAddress(const GpgME::Key &key, std::string_view address)
{
    if (address.empty()) {
        return false;
    }
    for (unsigned int i = 0, n = key.numUserIDs(); i < n; ++i) {
        if (userIDHoldsAddress(key.userID(i), address)) {
            return true;
        }
    }
    return false;
}

bool Vemo::keyHoldsAddress(const GpgME::Key &key, const QString &address)
{
    const QByteArray utf8 = address.toUtf8();
    return keyHoldsAddress(key, std::string_view(utf8.constData(), utf8.size()));
}
