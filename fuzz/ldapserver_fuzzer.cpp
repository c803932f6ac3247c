// dirmngr's LDAP server strings come from configuration files, LDAP URLs from the editor: reading
// one must never crash, a stored string handed back unchanged must be written as it was, whatever
// reads as a server must write back to a string that reads as the same server: host, port, user,
// password, base DN and flags, and no text shown of a string holds its password.

#include <Vemo/qgpgme/ldapserver.h>

#include <QString>
#include <QStringList>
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

// The input as the fields of a server string in one of the forms a hand writes (the first byte
// picks it, 0x01 ends a field), its password holding a mark that no other field holds: neither the
// masked string nor the texts of the URL that stands for the string may show the mark.
void checkPasswordMasked(const QByteArray &bytes)
{
    if (bytes.size() < 2) {
        return;
    }
    const QString mark = QStringLiteral("Zq7");
    QStringList fields = QString::fromUtf8(bytes.mid(1)).remove(u'Z').split(QChar(1));
    while (fields.size() < 6) {
        fields.append(QString());
    }
    fields = fields.mid(0, 6);
    fields[3].insert(fields[3].size() / 2, mark);
    QString server;
    // Spellings before "//" that make a URL read as neither form.
    const QStringList others {QStringLiteral("\"ldap://"), QStringLiteral(" \"ldap://"), QStringLiteral("'ldap://"),
        QStringLiteral("ldapi://"), QStringLiteral("ldap ://"), QString::fromUtf8("ldap\xe2\x80\x8b://"),
        QString::fromUtf8("ldap:\xe2\x80\x8b//"), QStringLiteral("x ldap://")};
    switch (uchar(bytes.at(0)) % 5) {
    case 0:
        server = fields.join(u':');
        break;
    case 1:
        server = QStringLiteral("ldap:") + fields.join(u':');
        break;
    case 2:
        server = QStringLiteral("ldap://") + fields.at(2) + u':' + fields.at(3) + u'@' + fields.at(0) + u':'
            + fields.at(1) + u'/' + fields.at(4);
        break;
    case 3:
        server = QStringLiteral("ldap://") + fields.join(u':');
        break;
    case 4:
        server = others.at((uchar(bytes.at(0)) / 5) % others.size()) + fields.at(2) + u':' + fields.at(3) + u'@'
            + fields.at(0) + u'/' + fields.at(4);
        break;
    }
    check(!QGpgME::maskedLdapServer(server).contains(mark));
    const QUrl url = QGpgME::storedLdapServerUrl(server.toUtf8());
    check(!url.host().contains(mark));
    if (QGpgME::isUnreadableLdapServerUrl(url))
        check(!url.toString().contains(mark) && !QGpgME::unreadableLdapServerText(url).contains(mark));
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
    checkPasswordMasked(bytes);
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
