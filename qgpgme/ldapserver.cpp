#include <Vemo/qgpgme/ldapserver.h>

#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QStringList>

#include <optional>

using namespace QGpgME;

namespace {

const QString ldapScheme = QStringLiteral("ldap");
const QString unreadableScheme = QStringLiteral("x-unreadable-ldapserver");
const QString passwordMask = QStringLiteral("****");

// Every stored server string met in this process, each under a number of its own. A URL names its
// string by that number only, so that the URL's text holds nothing of it; equal strings share a
// number, which is enough since a list tells its rows apart by their places.
class StoredServers
{
public:
    QString markOf(const QByteArray &stored)
    {
        QMutexLocker lock(&mMutex);
        auto it = mNumbers.constFind(stored);
        if (it == mNumbers.cend()) {
            it = mNumbers.insert(stored, mStrings.size());
            mStrings.append(stored);
        }
        return mPrefix + QString::number(*it);
    }

    std::optional<QByteArray> stringOf(const QString &mark)
    {
        if (!mark.startsWith(mPrefix)) {
            return std::nullopt;
        }
        bool ok = false;
        const qsizetype number = mark.mid(mPrefix.size()).toLongLong(&ok, 10);
        QMutexLocker lock(&mMutex);
        if (!ok || number < 0 || number >= mStrings.size()) {
            return std::nullopt;
        }
        return mStrings.at(number);
    }

private:
    // Different in every process, so that a URL kept beyond the process (an application may store
    // it) never names a string of another one.
    const QString mPrefix
        = QStringLiteral("stored-") + QString::number(QRandomGenerator::system()->generate64(), 36) + u'-';
    QMutex mMutex;
    QHash<QByteArray, qsizetype> mNumbers;
    QList<QByteArray> mStrings;
};

// Never destroyed: a URL made for a server may be read at any time until the end of the process.
StoredServers *storedServers()
{
    static auto *const servers = new StoredServers;
    return servers;
}

// The mark that a URL of storedLdapServerUrl() carries: in the path of a readable server (whose
// "ldap:" form leaves the path unused), in the fragment of an unreadable one.
QString markOf(const QUrl &url)
{
    if (url.scheme() == unreadableScheme) {
        return url.fragment(QUrl::FullyDecoded);
    }
    const QString path = url.path(QUrl::FullyDecoded);
    return url.scheme() == ldapScheme && path.startsWith(u'/') ? path.mid(1) : QString();
}

// The stored string url stands for, when url is still the URL made for it.
std::optional<QByteArray> storedString(const QUrl &url)
{
    if (!url.isValid()) {
        return std::nullopt;
    }
    std::optional<QByteArray> stored = storedServers()->stringOf(markOf(url));
    if (!stored || storedLdapServerUrl(*stored) != url) {
        return std::nullopt;
    }
    return stored;
}

// A URL in an error text or a log line: never its password, nor the path of a URL of another
// scheme, which may hold a whole server string given as a URL by mistake.
QString shownUrl(const QUrl &url)
{
    if (!url.isValid()) {
        return QStringLiteral("an invalid URL");
    }
    if (isUnreadableLdapServerUrl(url)) {
        return QStringLiteral("an unreadable server");
    }
    if (url.scheme().toLower() != ldapScheme) {
        return QStringLiteral("a URL of the scheme \"%1\"").arg(url.scheme());
    }
    return url.toDisplayString(QUrl::RemovePassword | QUrl::RemovePath);
}

bool hasForbidden(const QString &field, bool colonAllowed)
{
    for (const QChar c : field) {
        if ((!colonAllowed && c == u':') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

// The flag words of a server: the connection word (a later one wins), "ntds", the others in order.
struct FlagWords
{
    QString connection;
    bool ntds = false;
    QStringList others;
};

FlagWords flagWords(const QStringList &words)
{
    FlagWords out;
    for (const QString &raw : words) {
        const QString word = raw.trimmed().toLower();
        if (word.isEmpty()) {
            continue;
        }
        if (word == u"plain" || word == u"starttls" || word == u"ldaptls") {
            out.connection = word;
        } else if (word == u"ntds") {
            out.ntds = true;
        } else {
            out.others.append(word);
        }
    }
    return out;
}

bool hasNtds(const QStringList &words)
{
    return flagWords(words).ntds;
}

// The fragment: the connection word first, then "ntds", then the other flags.
QString flagsToFragment(const QStringList &words)
{
    const FlagWords flags = flagWords(words);
    QStringList out;
    if (!flags.connection.isEmpty()) {
        out.append(flags.connection);
    }
    if (flags.ntds) {
        out.append(QStringLiteral("ntds"));
    }
    out.append(flags.others);
    return out.join(u',');
}

QStringList fragmentWords(const QUrl &url)
{
    return url.fragment(QUrl::FullyDecoded).split(u',', Qt::SkipEmptyParts);
}

QUrl makeUrl(const QString &host, int port, const QString &user, const QString &password, const QString &baseDn,
    const QStringList &flags)
{
    QUrl url;
    url.setScheme(ldapScheme);
    url.setHost(host, QUrl::DecodedMode);
    // A host name QUrl refuses leaves the URL invalid only until the next setter: the server
    // would read as one without a host.
    if (!url.isValid() || url.host(QUrl::FullyDecoded).isEmpty() != host.isEmpty()) {
        return {};
    }
    if (port != -1) {
        url.setPort(port);
    }
    if (!user.isEmpty()) {
        url.setUserName(user, QUrl::DecodedMode);
    }
    if (!password.isEmpty()) {
        url.setPassword(password, QUrl::DecodedMode);
    }
    if (!baseDn.isEmpty()) {
        // A literal '%' must survive the tolerant query parsing.
        QString query = baseDn;
        query.replace(u'%', QStringLiteral("%25"));
        query.replace(u'#', QStringLiteral("%23"));
        url.setQuery(query, QUrl::TolerantMode);
    }
    QString fragment = flagsToFragment(flags);
    if (!fragment.isEmpty()) {
        // As in the query: the flags are read back fully decoded, so a literal '%' is written as
        // "%25" or it would be decoded once more on every conversion.
        fragment.replace(u'%', QStringLiteral("%25"));
        url.setFragment(fragment, QUrl::TolerantMode);
    }
    return url.isValid() ? url : QUrl();
}

bool parsePort(const QString &text, int *port)
{
    if (text.isEmpty()) {
        *port = -1;
        return true;
    }
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < 0 || value > 65535) {
        return false;
    }
    *port = value;
    return true;
}

} // namespace

QUrl QGpgME::ldapServerStringToUrl(const QString &server)
{
    const QString text = server.trimmed();
    if (text.isEmpty() || hasForbidden(text, true)) {
        return {};
    }
    const bool isUrl = text.startsWith(QLatin1String("ldap://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("ldaps://"), Qt::CaseInsensitive);
    if (isUrl) {
        const QUrl in(text, QUrl::StrictMode);
        if (!in.isValid() || in.host().isEmpty()) {
            return {};
        }
        QString baseDn = in.path(QUrl::FullyDecoded);
        if (baseDn.startsWith(u'/')) {
            baseDn.remove(0, 1);
        }
        QStringList flags;
        if (in.scheme().toLower() == QLatin1String("ldaps")) {
            flags.append(QStringLiteral("starttls"));
        }
        return makeUrl(in.host(QUrl::FullyDecoded), in.port(), in.userName(QUrl::FullyDecoded),
            in.password(QUrl::FullyDecoded), baseDn, flags);
    }
    QString rest = text;
    if (rest.startsWith(QLatin1String("ldap:"), Qt::CaseInsensitive)) {
        rest.remove(0, 5);
    }
    const QStringList fields = rest.split(u':');
    // host:port:user:password:base-dn:flags, trailing fields optional (dirmngr writes a final ':').
    if (fields.size() > 7 || (fields.size() == 7 && !fields.at(6).isEmpty())) {
        return {};
    }
    const auto field = [&fields](int i) { return i < fields.size() ? fields.at(i) : QString(); };
    int port = -1;
    const QStringList flags = field(5).split(u',', Qt::SkipEmptyParts);
    // Without a host, dirmngr finds the server through the Active Directory ("ntds").
    if ((field(0).isEmpty() && !hasNtds(flags)) || !parsePort(field(1), &port)) {
        return {};
    }
    return makeUrl(field(0), port, field(2), field(3), field(4), flags);
}

bool QGpgME::ldapUrlToServerString(const QUrl &url, QString *server, QString *errorString)
{
    const auto fail = [errorString](const QString &why) {
        if (errorString) {
            *errorString = why;
        }
        return false;
    };
    if (!server) {
        return fail(QStringLiteral("no output string"));
    }
    if (!url.isValid()) {
        return fail(QStringLiteral("no valid URL"));
    }
    if (url.scheme().toLower() != ldapScheme) {
        return fail(QStringLiteral("not an ldap: URL (%1)").arg(shownUrl(url)));
    }
    const QString host = url.host(QUrl::FullyDecoded);
    const QString user = url.userName(QUrl::FullyDecoded);
    const QString password = url.password(QUrl::FullyDecoded);
    const QString baseDn = url.query(QUrl::FullyDecoded);
    const QStringList flags = fragmentWords(url);
    if (host.isEmpty() && !hasNtds(flags)) {
        return fail(QStringLiteral("the server has no host name"));
    }
    // dirmngr splits at every ':', so no field may hold one. It does not read its documented URL
    // form either (2.2.40 takes "ldap://[::1]" as the host "ldap"), so an IPv6 address cannot be
    // given at all.
    if (hasForbidden(host, false)) {
        return fail(QStringLiteral("the host name contains ':' (an IPv6 address) or a control character"));
    }
    if (hasForbidden(user, false)) {
        return fail(QStringLiteral("the user name contains ':' or a control character"));
    }
    if (hasForbidden(password, false)) {
        return fail(QStringLiteral("the password contains ':' or a control character"));
    }
    if (hasForbidden(baseDn, false)) {
        return fail(QStringLiteral("the base DN contains ':' or a control character"));
    }
    const QString fragment = flagsToFragment(flags);
    if (hasForbidden(fragment, false)) {
        return fail(QStringLiteral("the flags contain ':' or a control character"));
    }
    const QString port = url.port() == -1 ? QString() : QString::number(url.port());
    *server = QStringList {host, port, user, password, baseDn, fragment}.join(u':');
    // dirmngr drops a leading "ldap:", so a host of that name needs the prefix written out.
    if (host.compare(QLatin1String("ldap"), Qt::CaseInsensitive) == 0) {
        server->prepend(QLatin1String("ldap:"));
    }
    if (errorString) {
        errorString->clear();
    }
    return true;
}

QUrl QGpgME::storedLdapServerUrl(const QByteArray &stored)
{
    const QString text = QString::fromUtf8(stored);
    const QString mark = storedServers()->markOf(stored);
    // Bytes that are no UTF-8 (an old Latin-1 file) cannot be edited without losing them.
    if (text.toUtf8() == stored) {
        QUrl url = ldapServerStringToUrl(text);
        if (url.isValid()) {
            url.setPath(u'/' + mark, QUrl::StrictMode);
            return url;
        }
    }
    // Every byte but the unreserved ones escaped, so that no string makes the URL invalid.
    QUrl url;
    url.setScheme(unreadableScheme);
    url.setPath(QString::fromLatin1(maskedLdapServer(text).toUtf8().toPercentEncoding()), QUrl::StrictMode);
    url.setFragment(mark, QUrl::StrictMode);
    return url;
}

bool QGpgME::isStoredLdapServerUrl(const QUrl &url)
{
    return storedString(url).has_value();
}

bool QGpgME::isUnreadableLdapServerUrl(const QUrl &url)
{
    return url.isValid() && url.scheme() == unreadableScheme;
}

QString QGpgME::unreadableLdapServerText(const QUrl &url)
{
    if (!isUnreadableLdapServerUrl(url)) {
        return {};
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString QGpgME::maskedLdapServer(const QString &server)
{
    // A URL form: the password is what lies between the first ':' of the user information and the
    // last '@' (a password may hold '@' and '/'; too much masked is better than too little).
    const qsizetype authority = server.indexOf(QLatin1String("://"));
    if (authority >= 0) {
        const qsizetype start = authority + 3;
        const qsizetype at = server.lastIndexOf(u'@');
        const qsizetype colon = server.indexOf(u':', start);
        if (at > start && colon >= 0 && colon < at) {
            return server.left(colon + 1) + passwordMask + server.mid(at);
        }
    }
    // The colon form, in which the fourth field is the password; also for a URL form without user
    // information, since dirmngr splits that at its colons as well.
    const qsizetype prefix
        = server.trimmed().startsWith(QLatin1String("ldap:"), Qt::CaseInsensitive) ? server.indexOf(u':') + 1 : 0;
    QStringList fields = server.mid(prefix).split(u':');
    if (fields.size() < 4) {
        return server;
    }
    // More fields than the form has: a ':' in the password or in the base DN shifted them, and
    // which of them the password is cannot be told.
    const bool shifted = fields.size() > 7 || (fields.size() == 7 && !fields.at(6).isEmpty());
    if (shifted) {
        fields.erase(fields.begin() + 4, fields.end());
        fields[3] = passwordMask;
    } else if (!fields.at(3).isEmpty()) {
        fields[3] = passwordMask;
    }
    return server.left(prefix) + fields.join(u':');
}

bool QGpgME::ldapUrlsToServerStrings(const QList<QUrl> &urls, QList<QByteArray> *servers, QString *errorString)
{
    const auto fail = [errorString](const QString &why) {
        if (errorString) {
            *errorString = why;
        }
        return false;
    };
    if (!servers) {
        return fail(QStringLiteral("no output list"));
    }
    QList<QByteArray> out;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QUrl &url = urls.at(i);
        const auto failAt = [&](const QString &why) {
            return fail(QStringLiteral("server %1 (%2): %3").arg(QString::number(i + 1), shownUrl(url), why));
        };
        // A row as it was read is written as it was stored: dirmngr may read more than this layer
        // (or less: a URL), and the string is not this layer's to respell.
        if (const std::optional<QByteArray> stored = storedString(url)) {
            out.append(*stored);
            continue;
        }
        if (isUnreadableLdapServerUrl(url)) {
            return failAt(QStringLiteral("not a stored server string of this process, or changed"));
        }
        QString server;
        QString why;
        if (!ldapUrlToServerString(url, &server, &why)) {
            return failAt(why);
        }
        out.append(server.toUtf8());
    }
    *servers = out;
    if (errorString) {
        errorString->clear();
    }
    return true;
}
