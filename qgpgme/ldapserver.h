#pragma once

#include <Vemo/qgpgme_export.h>

#include <QString>
#include <QUrl>

namespace QGpgME {

// Conversion between dirmngr's LDAP server strings and the "ldap:" URL form used in the layer's
// API: user, password and host in the URL's authority, the port only when given, the base DN in
// the query and the flags ("plain", "starttls", "ldaptls", "ntds", ...) in the fragment,
// joined with ",".
//
// Accepted server strings: gpgconf's "host:port:user:password:base-dn:flags" (an optional
// "ldap:" prefix without "//", trailing fields optional) and real LDAP URLs
// ("ldap://host:port/base-dn", "ldaps://" meaning STARTTLS). Returns an invalid QUrl for a
// string that is neither.
QGPGME_EXPORT QUrl ldapServerStringToUrl(const QString &server);

// The colon form of url. Returns false, with a reason in errorString (no password in it), when a
// field holds something the colon form cannot carry (a ":", a line break or
// another control character), when the port is out of range, or when the URL is not an "ldap:" URL.
QGPGME_EXPORT bool ldapUrlToServerString(const QUrl &url, QString *server, QString *errorString = nullptr);

} // namespace QGpgME
