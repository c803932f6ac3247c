#pragma once

#include <Vemo/qgpgme_export.h>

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
// that is none of these.
QGPGME_EXPORT QUrl ldapServerStringToUrl(const QString &server);

// The colon form of url. Returns false, with a reason in errorString (no password in it), when a
// field holds something the colon form cannot carry (a ":", so an IPv6 address too, a line break
// or another control character), when the URL has no host and is not the Active Directory's, or
// when it is not an "ldap:" URL.
QGPGME_EXPORT bool ldapUrlToServerString(const QUrl &url, QString *server, QString *errorString = nullptr);

// The URL that stands in a list of servers for a stored server string that
// ldapServerStringToUrl() cannot read. It carries the string, so that the string keeps its place
// and is told apart from other such strings when the list is edited and written back; it is no
// "ldap:" URL.
QGPGME_EXPORT QUrl unreadableLdapServerUrl(const QString &server);

// Whether url is one that unreadableLdapServerUrl() made, and the string it carries.
QGPGME_EXPORT bool isUnreadableLdapServerUrl(const QUrl &url);
QGPGME_EXPORT QString unreadableLdapServer(const QUrl &url);

// The server strings for urls that replace the list stored. A URL that stands for a server of
// stored (the same server as ldapServerStringToUrl() reads from it, in any spelling; for a string
// it cannot read, an invalid URL or the empty "ldap:" one) takes that string as it is, each stored
// string once; the others get the colon form. A URL of unreadableLdapServerUrl() takes the stored
// string it carries, which must be one of stored not taken yet. Returns false, with errorString naming the first
// URL that cannot be written and why (no password in it), and leaves servers alone.
QGPGME_EXPORT bool ldapUrlsToServerStrings(
    const QList<QUrl> &urls, const QStringList &stored, QStringList *servers, QString *errorString = nullptr);

} // namespace QGpgME
