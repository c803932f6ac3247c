#pragma once

#include <Vemo/qgpgme_export.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace QGpgME {

// Conversion between dirmngr's LDAP server strings and the "ldap:" URL form used in the layer's
// API: user, password and host in the URL's authority, the port only when given, the base DN in
// the query and the flags ("plain", "starttls", "ldaptls", "ntds", ...) in the fragment,
// joined with ",".
//
// Accepted server strings: gpgconf's "host:port:user:password:base-dn:flags" (an optional
// "ldap:" prefix without "//", trailing fields optional) and real LDAP URLs
// ("ldap://host:port/base-dn", "ldaps://" meaning STARTTLS). A server without a host is the
// Active Directory's ("ntds" among the flags; "ldap:#ntds"). Returns an invalid QUrl for a string
// that is none of these, and for one with a field that the URL cannot hold as it is written (a
// host name that is no host name, such as one with a blank).
QGPGME_EXPORT QUrl ldapServerStringToUrl(const QString &server);

// The colon form of url. Returns false, with a reason in errorString (no password in it), when a
// field holds something the colon form cannot carry (a ":", so an IPv6 address too, a line break
// or another control character), when the URL has no host and is not the Active Directory's, or
// when it is not an "ldap:" URL.
QGPGME_EXPORT bool ldapUrlToServerString(const QUrl &url, QString *server, QString *errorString = nullptr);

// The URL that stands in a list of servers for one stored server string, given as the bytes the
// configuration file holds. A string this layer reads whole (UTF-8, and read by
// ldapServerStringToUrl()) gives that URL with a mark of the stored string in its path, which the
// "ldap:" form leaves unused. Any other string gives a URL of a scheme of its own, which is no
// server: it shows the string with its password masked (maskedLdapServer()) and carries the mark.
// The mark names the stored string without holding any of it, so no password reaches the URL's
// text beyond the password field of a readable server, which QUrl::RemovePassword removes.
//
// Handed back unchanged to ldapUrlsToServerStrings(), such a URL gives the stored bytes, however
// the string is spelt and whatever other rows spell the same server; once any of its parts is
// changed, it is a new server.
QGPGME_EXPORT QUrl storedLdapServerUrl(const QByteArray &stored);

// Whether url is one that storedLdapServerUrl() made and that is unchanged since.
QGPGME_EXPORT bool isStoredLdapServerUrl(const QUrl &url);

// Whether url stands for a stored string this layer cannot read (see storedLdapServerUrl()), and
// that string as it may be shown, its password masked.
QGPGME_EXPORT bool isUnreadableLdapServerUrl(const QUrl &url);
QGPGME_EXPORT QString unreadableLdapServerText(const QUrl &url);

// A server string as it may be shown. Its form is decided from its start, as
// ldapServerStringToUrl() decides it: in the colon form everything from the password field on is
// masked (a ':' in an earlier field moves the password further on; after "ldap:" from the field
// before, in case "ldap" is the host); in the URL form the password
// of the user information, and everything after a ':' that follows the host and the port (fields
// of a colon form written behind "ldap://").
QGPGME_EXPORT QString maskedLdapServer(const QString &server);

// The URL of edited, a server changed from the one stored stands for, that keeps the stored
// spelling of every field edited did not change (letter case and punycode of the host, port 0 or
// none, the fields' order and blanks): when stored is a URL of storedLdapServerUrl() for a
// readable string, the stored string with only the changed fields replaced (a URL form becomes
// the colon form, its host and port as spelt), as a URL of storedLdapServerUrl(). Otherwise, or
// when edited cannot be written, edited itself.
QGPGME_EXPORT QUrl editedLdapServerUrl(const QUrl &stored, const QUrl &edited);

// The host of url as it is spelt: for a URL of storedLdapServerUrl() for a readable string, the
// host as the string writes it (QUrl keeps it in lower case, and an international name in the
// form of its own choice); for any other URL its host.
QGPGME_EXPORT QString ldapServerHost(const QUrl &url);

// url with its host spelt as host, the text a user typed (letter case, the ASCII or the Unicode
// form of an international name), which QUrl cannot carry: a URL of storedLdapServerUrl() for
// url's colon form with host written in it, when host is url's host as QUrl reads it. Otherwise,
// and when url has no colon form, url itself.
QGPGME_EXPORT QUrl ldapServerUrlWithHost(const QUrl &url, const QString &host);

// The server strings, as bytes for the configuration file, for urls that replace a stored list:
// a URL of storedLdapServerUrl() that is unchanged gives the bytes it stands for, any other
// "ldap:" URL the colon form. Returns false, with errorString naming the first URL that cannot be
// written and why (no password in it), and leaves servers alone.
QGPGME_EXPORT bool ldapUrlsToServerStrings(
    const QList<QUrl> &urls, QList<QByteArray> *servers, QString *errorString = nullptr);

} // namespace QGpgME
