// dirmngr's LDAP server strings come from configuration files, LDAP URLs from the editor: reading
// one must never crash, a stored string handed back unchanged must be written as it was, and
// whatever reads as a server must write back to a string that reads as the same server: host,
// port, user, password, base DN and flags.

#include <Vemo/qgpgme/ldapserver.h>

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool sameServer(const QUrl &a, const QUrl &b)
{
    return a.host(QUrl::FullyDecoded) == b.host(QUrl::FullyDecoded) && a.port() == b.port()
        && a.userName(QUrl::FullyDecoded) == b.userName(QUrl::FullyDecoded)
        && a.password(QUrl::FullyDecoded) == b.password(QUrl::FullyDecoded)
        && a.query(QUrl::FullyDecoded) == b.query(QUrl::FullyDecoded)
        && a.fragment(QUrl::FullyDecoded) == b.fragment(QUrl::FullyDecoded);
}

// A server string written from url reads back as the same server and writes the same string.
void checkWritten(const QUrl &url, bool fromServerString)
{
    QString written;
    QString why;
    if (!QGpgME::ldapUrlToServerString(url, &written, &why)) {
        check(!why.isEmpty());
        return;
    }
    check(url.scheme().compare(QLatin1String("ldap"), Qt::CaseInsensitive) == 0);
    check(!written.contains(QLatin1Char('\n')) && !written.contains(QLatin1Char('\r')));
    const QUrl again = QGpgME::ldapServerStringToUrl(written);
    check(again.isValid());
    // The flags come back in their normal form (lower case, connection word first).
    check(again.host(QUrl::FullyDecoded) == url.host(QUrl::FullyDecoded) && again.port() == url.port()
        && again.userName(QUrl::FullyDecoded) == url.userName(QUrl::FullyDecoded)
        && again.password(QUrl::FullyDecoded) == url.password(QUrl::FullyDecoded)
        && again.query(QUrl::FullyDecoded) == url.query(QUrl::FullyDecoded));
    if (fromServerString)
        check(sameServer(again, url));
    QString rewritten;
    check(QGpgME::ldapUrlToServerString(again, &rewritten) && rewritten == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Whatever a configuration file holds, the URL that stands for it is written back as it is.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!bytes.contains('\0')) {
        const QUrl stored = QGpgME::storedLdapServerUrl(bytes);
        QList<QByteArray> written;
        check(stored.isValid() && QGpgME::ldapUrlsToServerStrings({stored}, &written)
            && written == QList<QByteArray> {bytes});
    }
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QUrl url = QGpgME::ldapServerStringToUrl(input);
    if (url.isValid())
        checkWritten(url, true);
    // The same text as a URL from the editor: other schemes and broken URLs are refused.
    const QUrl asUrl(input);
    if (asUrl.isValid())
        checkWritten(asUrl, false);
    else {
        QString written;
        check(!QGpgME::ldapUrlToServerString(asUrl, &written));
    }
    return 0;
}
