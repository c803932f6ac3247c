#include <Vemo/qgpgme/ldapserver.h>

#include <QStringList>
#include <QUrlQuery>

using namespace QGpgME;

namespace {

const QString ldapScheme = QStringLiteral("ldap");

bool hasForbidden(const QString &field, bool colonAllowed)
{
    for (const QChar c : field) {
        if ((!colonAllowed && c == u':') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

// The fragment: the connection word first, then "ntds", then the other flags.
QString flagsToFragment(const QStringList &words)
{
    QString connection;
    bool ntds = false;
    QStringList others;
    for (const QString &raw : words) {
        const QString word = raw.trimmed().toLower();
        if (word.isEmpty()) {
            continue;
        }
        if (word == u"plain" || word == u"starttls" || word == u"ldaptls") {
            connection = word;
        } else if (word == u"ntds") {
            ntds = true;
        } else {
            others.append(word);
        }
    }
    QStringList out;
    if (!connection.isEmpty()) {
        out.append(connection);
    }
    if (ntds) {
        out.append(QStringLiteral("ntds"));
    }
    out.append(others);
    return out.join(u',');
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
    if (field(0).isEmpty() || !parsePort(field(1), &port)) {
        return {};
    }
    return makeUrl(field(0), port, field(2), field(3), field(4), field(5).split(u',', Qt::SkipEmptyParts));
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
    if (!url.isValid() || url.scheme().toLower() != ldapScheme) {
        return fail(QStringLiteral("not an ldap: URL: %1").arg(url.toString(QUrl::RemovePassword)));
    }
    const QString host = url.host(QUrl::FullyDecoded);
    const QString user = url.userName(QUrl::FullyDecoded);
    const QString password = url.password(QUrl::FullyDecoded);
    const QString baseDn = url.query(QUrl::FullyDecoded);
    if (host.isEmpty()) {
        return fail(QStringLiteral("the server has no host name"));
    }
    // dirmngr splits at every ':', so no field may hold one (an IPv6 literal neither).
    if (hasForbidden(host, false)) {
        return fail(QStringLiteral("the host name contains ':' or a control character"));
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
    QStringList flags;
    for (const QString &word : url.fragment(QUrl::FullyDecoded).split(u',', Qt::SkipEmptyParts)) {
        flags.append(word.trimmed().toLower());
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
