#include <Vemo/qgpgme/ldapserver.h>

#include <QStringList>
#include <QUrlQuery>

#include <vector>

using namespace QGpgME;

namespace {

const QString ldapScheme = QStringLiteral("ldap");
const QString unreadableScheme = QStringLiteral("x-unreadable-ldapserver");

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

// The server a URL describes, in a form that compares equal for URLs that differ only in how the
// same server is spelt (the order of the flags, for one). An invalid URL, as read from a server
// string that is no server, is the empty server that the editors make of it.
QStringList serverFields(const QUrl &url)
{
    if (!url.isValid()) {
        return serverFields(QUrl(QStringLiteral("ldap:")));
    }
    FlagWords flags = flagWords(fragmentWords(url));
    flags.others.sort();
    flags.others.removeDuplicates();
    return {url.scheme().toLower(), url.host(QUrl::FullyDecoded).toLower(), QString::number(url.port()),
        url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded), url.query(QUrl::FullyDecoded),
        flags.connection, flags.ntds ? QStringLiteral("ntds") : QString(), flags.others.join(u',')};
}

QUrl makeUrl(const QString &host, int port, const QString &user, const QString &password, const QString &baseDn,
    const QStringList &flags)
{
    QUrl url;
    url.setScheme(ldapScheme);
    url.setHost(host, QUrl::DecodedMode);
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
    return url;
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
        return fail(QStringLiteral("not an ldap: URL: %1").arg(url.toString(QUrl::RemovePassword)));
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

QUrl QGpgME::unreadableLdapServerUrl(const QString &server)
{
    // Every byte but the unreserved ones escaped, so that no string makes the URL invalid.
    QUrl url;
    url.setScheme(unreadableScheme);
    url.setPath(QString::fromLatin1(server.toUtf8().toPercentEncoding()), QUrl::StrictMode);
    return url;
}

bool QGpgME::isUnreadableLdapServerUrl(const QUrl &url)
{
    return url.isValid() && url.scheme() == unreadableScheme;
}

QString QGpgME::unreadableLdapServer(const QUrl &url)
{
    if (!isUnreadableLdapServerUrl(url)) {
        return {};
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

bool QGpgME::ldapUrlsToServerStrings(
    const QList<QUrl> &urls, const QStringList &stored, QStringList *servers, QString *errorString)
{
    if (!servers) {
        if (errorString) {
            *errorString = QStringLiteral("no output list");
        }
        return false;
    }
    std::vector<QStringList> storedFields;
    for (const QString &s : stored) {
        storedFields.push_back(serverFields(ldapServerStringToUrl(s)));
    }
    std::vector<bool> used(stored.size(), false);
    const auto fail = [errorString](qsizetype i, const QString &shown, const QString &why) {
        if (errorString) {
            *errorString = QStringLiteral("server %1 (%2): %3").arg(QString::number(i + 1), shown, why);
        }
        return false;
    };
    // The unreadable strings first, each by the string its URL carries, so that a server matched
    // by its fields below cannot take one of them.
    std::vector<qsizetype> carried(urls.size(), -1);
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (!isUnreadableLdapServerUrl(urls.at(i))) {
            continue;
        }
        const QString server = unreadableLdapServer(urls.at(i));
        for (qsizetype j = 0; j < stored.size() && carried[i] < 0; ++j) {
            if (!used[j] && stored.at(j) == server) {
                used[j] = true;
                carried[i] = j;
            }
        }
        if (carried[i] < 0) {
            return fail(i, QStringLiteral("an unreadable server"), QStringLiteral("not a stored server string"));
        }
    }
    QStringList out;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QUrl &url = urls.at(i);
        if (carried[i] >= 0) {
            out.append(stored.at(carried[i]));
            continue;
        }
        // A server as it was stored is written as it was: dirmngr may read more than this layer
        // (or less: a URL), and an unreadable string is not the caller's to lose.
        const QStringList fields = serverFields(url);
        qsizetype match = -1;
        for (qsizetype j = 0; j < stored.size() && match < 0; ++j) {
            if (!used[j] && storedFields[j] == fields) {
                match = j;
            }
        }
        if (match >= 0) {
            used[match] = true;
            out.append(stored.at(match));
            continue;
        }
        QString server;
        QString why;
        if (!ldapUrlToServerString(url, &server, &why)) {
            return fail(i,
                url.isValid() ? url.toDisplayString(QUrl::RemovePassword) : QStringLiteral("an unreadable server"),
                why);
        }
        out.append(server);
    }
    *servers = out;
    if (errorString) {
        errorString->clear();
    }
    return true;
}
