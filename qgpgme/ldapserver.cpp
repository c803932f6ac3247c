#include <Vemo/qgpgme/ldapserver.h>

#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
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
    // Through the one mask, so that fields of a colon form in the base DN or the flags, where the
    // password of such a string is, do not show either.
    return maskedLdapServer(url.toDisplayString(QUrl::RemovePassword | QUrl::RemovePath));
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

// A part of a server string: where it starts and how long it is.
struct Span
{
    qsizetype from = -1;
    qsizetype size = 0;

    bool isNull() const { return from < 0; }
    qsizetype end() const { return from + size; }
};

// A server string split as this layer reads it, each part a span of the string itself (blanks at
// the ends included), so that a part can be shown, masked or replaced while the rest stays as
// stored. Reading, masking and editing all take the form and the parts from here.
//
// The form is decided from the start of the trimmed string: "ldap://" or "ldaps://" in any letter
// case is the URL form, anything else the colon form ("host:port:user:password:base-dn:flags",
// after an optional "ldap:").
struct ServerSplit
{
    bool isUrl = false;
    // The trimmed string.
    qsizetype begin = 0;
    qsizetype end = 0;

    // The colon form: the "ldap:" prefix (empty without one) and the fields between the colons.
    Span prefix;
    QList<Span> fields;

    // The URL form, read loosely so that an invalid URL is split as well: the user information
    // runs to the last '@' (a password may hold '@' and '/'), the password from its first ':';
    // the host to a ':', '/', '?' or '#' (an IPv6 address to its ']'); the port to a '/', '?',
    // '#' or ':'; the rest is the path, query and fragment.
    qsizetype authority = 0;
    Span password;
    Span host;
    Span port;
    // Where what follows the port starts.
    qsizetype rest = 0;
};

ServerSplit splitServer(const QString &server)
{
    ServerSplit s;
    s.begin = 0;
    s.end = server.size();
    while (s.begin < s.end && server.at(s.begin).isSpace()) {
        ++s.begin;
    }
    while (s.end > s.begin && server.at(s.end - 1).isSpace()) {
        --s.end;
    }
    const QStringView text = QStringView(server).mid(s.begin, s.end - s.begin);
    qsizetype authority = -1;
    if (text.startsWith(QLatin1String("ldap://"), Qt::CaseInsensitive)) {
        authority = s.begin + 7;
    } else if (text.startsWith(QLatin1String("ldaps://"), Qt::CaseInsensitive)) {
        authority = s.begin + 8;
    }
    if (authority < 0) {
        qsizetype from = s.begin;
        if (text.startsWith(QLatin1String("ldap:"), Qt::CaseInsensitive)) {
            s.prefix = {s.begin, 5};
            from += 5;
        } else {
            s.prefix = {s.begin, 0};
        }
        for (;;) {
            qsizetype colon = server.indexOf(u':', from);
            if (colon < 0 || colon >= s.end) {
                colon = s.end;
            }
            s.fields.append({from, colon - from});
            if (colon == s.end) {
                break;
            }
            from = colon + 1;
        }
        return s;
    }
    s.isUrl = true;
    s.authority = authority;
    qsizetype hostFrom = authority;
    const qsizetype at = server.lastIndexOf(u'@', s.end - 1);
    if (at >= authority) {
        const qsizetype colon = server.indexOf(u':', authority);
        if (colon >= 0 && colon < at) {
            s.password = {colon + 1, at - colon - 1};
        }
        hostFrom = at + 1;
    }
    const auto stopAt = [&server, &s](qsizetype from, QStringView stops) {
        qsizetype i = from;
        while (i < s.end && !stops.contains(server.at(i))) {
            ++i;
        }
        return i;
    };
    qsizetype hostEnd = hostFrom < s.end && server.at(hostFrom) == u'[' ? std::min(stopAt(hostFrom, u"]") + 1, s.end)
                                                                        : stopAt(hostFrom, u":/?#");
    s.host = {hostFrom, hostEnd - hostFrom};
    s.rest = hostEnd;
    if (hostEnd < s.end && server.at(hostEnd) == u':') {
        const qsizetype portEnd = stopAt(hostEnd + 1, u":/?#");
        s.port = {hostEnd + 1, portEnd - hostEnd - 1};
        s.rest = portEnd;
    }
    return s;
}

QString spanText(const QString &server, const Span &span)
{
    return span.isNull() ? QString() : server.mid(span.from, span.size);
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
    const ServerSplit split = splitServer(server);
    const QString text = server.mid(split.begin, split.end - split.begin);
    if (text.isEmpty() || hasForbidden(text, true)) {
        return {};
    }
    if (split.isUrl) {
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
    const QList<Span> &fields = split.fields;
    // host:port:user:password:base-dn:flags, trailing fields optional (dirmngr writes a final ':').
    if (fields.size() > 7 || (fields.size() == 7 && fields.at(6).size != 0)) {
        return {};
    }
    const auto field = [&](int i) { return i < fields.size() ? spanText(server, fields.at(i)) : QString(); };
    int port = -1;
    const QStringList flags = field(5).split(u',', Qt::SkipEmptyParts);
    // Without a host, dirmngr finds the server through the Active Directory ("ntds").
    if ((field(0).isEmpty() && !hasNtds(flags)) || !parsePort(field(1), &port)) {
        return {};
    }
    return makeUrl(field(0), port, field(2), field(3), field(4), flags);
}

namespace {

// The six fields of the colon form of url (host, port, user, password, base DN, flags), or a
// reason, without the password, why url has none.
std::optional<QStringList> serverFields(const QUrl &url, QString *why)
{
    if (!url.isValid()) {
        *why = QStringLiteral("no valid URL");
        return std::nullopt;
    }
    if (url.scheme().toLower() != ldapScheme) {
        *why = QStringLiteral("not an ldap: URL (%1)").arg(shownUrl(url));
        return std::nullopt;
    }
    const QString host = url.host(QUrl::FullyDecoded);
    const QString user = url.userName(QUrl::FullyDecoded);
    const QString password = url.password(QUrl::FullyDecoded);
    const QString baseDn = url.query(QUrl::FullyDecoded);
    const QStringList flags = fragmentWords(url);
    if (host.isEmpty() && !hasNtds(flags)) {
        *why = QStringLiteral("the server has no host name");
        return std::nullopt;
    }
    // dirmngr splits at every ':', so no field may hold one. It does not read its documented URL
    // form either (2.2.40 takes "ldap://[::1]" as the host "ldap"), so an IPv6 address cannot be
    // given at all.
    if (hasForbidden(host, false)) {
        *why = QStringLiteral("the host name contains ':' (an IPv6 address) or a control character");
        return std::nullopt;
    }
    if (hasForbidden(user, false)) {
        *why = QStringLiteral("the user name contains ':' or a control character");
        return std::nullopt;
    }
    if (hasForbidden(password, false)) {
        *why = QStringLiteral("the password contains ':' or a control character");
        return std::nullopt;
    }
    if (hasForbidden(baseDn, false)) {
        *why = QStringLiteral("the base DN contains ':' or a control character");
        return std::nullopt;
    }
    const QString fragment = flagsToFragment(flags);
    if (hasForbidden(fragment, false)) {
        *why = QStringLiteral("the flags contain ':' or a control character");
        return std::nullopt;
    }
    const QString port = url.port() == -1 ? QString() : QString::number(url.port());
    return QStringList {host, port, user, password, baseDn, fragment};
}

// The colon form of fields; dirmngr drops a leading "ldap:", so a host of that name needs the
// prefix written out.
QString joinedFields(const QString &prefix, const QStringList &fields)
{
    const bool needsPrefix = prefix.isEmpty() && fields.at(0).compare(QLatin1String("ldap"), Qt::CaseInsensitive) == 0;
    return (needsPrefix ? QStringLiteral("ldap:") : prefix) + fields.join(u':');
}

enum Field { Host, Port, User, Password, BaseDn, Flags, FieldCount };

// Whether a and b hold the same value in field: host names as QUrl compares them (letter case
// and the punycode and Unicode forms are one), the flag words as the set of what they set.
bool sameField(const QUrl &a, const QUrl &b, Field field)
{
    switch (field) {
    case Host:
        return a.host(QUrl::FullyDecoded) == b.host(QUrl::FullyDecoded);
    case Port:
        return a.port() == b.port();
    case User:
        return a.userName(QUrl::FullyDecoded) == b.userName(QUrl::FullyDecoded);
    case Password:
        return a.password(QUrl::FullyDecoded) == b.password(QUrl::FullyDecoded);
    case BaseDn:
        return a.query(QUrl::FullyDecoded) == b.query(QUrl::FullyDecoded);
    case Flags: {
        const FlagWords x = flagWords(fragmentWords(a));
        const FlagWords y = flagWords(fragmentWords(b));
        const auto sorted = [](QStringList words) {
            words.sort();
            words.removeDuplicates();
            return words;
        };
        return x.connection == y.connection && x.ntds == y.ntds && sorted(x.others) == sorted(y.others);
    }
    case FieldCount:
        break;
    }
    return false;
}

bool sameServer(const QUrl &a, const QUrl &b)
{
    for (int field = Host; field < FieldCount; ++field) {
        if (!sameField(a, b, Field(field))) {
            return false;
        }
    }
    return true;
}

// The host of a readable server string as the string spells it.
QString speltHost(const QString &text)
{
    const ServerSplit split = splitServer(text);
    const QString host = (split.isUrl ? spanText(text, split.host) : spanText(text, split.fields.value(0))).trimmed();
    // An IPv6 address without the brackets of the URL form, as QUrl gives it.
    return host.startsWith(u'[') && host.endsWith(u']') ? host.mid(1, host.size() - 2) : host;
}

// The stored string url stands for, when it is one this layer reads.
std::optional<QString> readableStoredString(const QUrl &url)
{
    const std::optional<QByteArray> bytes = storedString(url);
    if (!bytes || isUnreadableLdapServerUrl(url)) {
        return std::nullopt;
    }
    return QString::fromUtf8(*bytes);
}

} // namespace

QString QGpgME::ldapServerHost(const QUrl &url)
{
    const std::optional<QString> text = readableStoredString(url);
    return text ? speltHost(*text) : url.host(QUrl::FullyDecoded);
}

QUrl QGpgME::ldapServerUrlWithHost(const QUrl &url, const QString &host)
{
    QString why;
    std::optional<QStringList> fields = serverFields(url, &why);
    QUrl read;
    read.setHost(host, QUrl::DecodedMode);
    if (!fields || hasForbidden(host, false) || !read.isValid() || !sameField(read, url, Host)) {
        return url;
    }
    (*fields)[Host] = host;
    const QString server = joinedFields(QString(), *fields);
    const QUrl out = storedLdapServerUrl(server.toUtf8());
    return isUnreadableLdapServerUrl(out) || !sameServer(ldapServerStringToUrl(server), url) ? url : out;
}

bool QGpgME::ldapUrlToServerString(const QUrl &url, QString *server, QString *errorString)
{
    QString why;
    std::optional<QStringList> fields;
    if (!server) {
        why = QStringLiteral("no output string");
    } else {
        fields = serverFields(url, &why);
    }
    if (errorString) {
        *errorString = fields ? QString() : why;
    }
    if (!fields) {
        return false;
    }
    *server = joinedFields(QString(), *fields);
    return true;
}

QUrl QGpgME::editedLdapServerUrl(const QUrl &stored, const QUrl &edited)
{
    const std::optional<QString> storedText = readableStoredString(stored);
    if (!storedText) {
        return edited;
    }
    const QString &text = *storedText;
    const QUrl before = ldapServerStringToUrl(text);
    QString why;
    std::optional<QStringList> wanted = serverFields(edited, &why);
    if (!before.isValid() || !wanted) {
        return edited;
    }
    // The host as the user typed it, which the edited URL may carry; a host typed in another
    // spelling than the stored one is changed, even if QUrl reads both as one.
    const QString typedHost = ldapServerHost(edited);
    (*wanted)[Host] = typedHost;
    const auto unchanged = [&](Field field) {
        return field == Host
            ? typedHost == speltHost(text) || (!isStoredLdapServerUrl(edited) && sameField(before, edited, Host))
            : sameField(before, edited, field);
    };
    const ServerSplit split = splitServer(text);
    QString out;
    if (!split.isUrl) {
        // Each field as stored, the edited ones replaced; a field beyond the stored ones is added.
        QStringList fields;
        for (const Span &span : split.fields) {
            fields.append(spanText(text, span));
        }
        for (int field = Host; field < FieldCount; ++field) {
            if (unchanged(Field(field))) {
                continue;
            }
            while (fields.size() <= field) {
                fields.append(QString());
            }
            fields[field] = wanted->at(field);
        }
        out = text.left(split.begin) + joinedFields(spanText(text, split.prefix), fields) + text.mid(split.end);
    } else {
        // dirmngr reads only the colon form, so an edited URL becomes one: the host and the port
        // as the URL spells them, the other fields as read (the URL's escapes mean nothing there).
        const std::optional<QStringList> read = serverFields(before, &why);
        if (!read) {
            return edited;
        }
        QStringList fields = *read;
        // As spelt, where the loose reading finds them as QUrl does.
        QUrl spelt;
        spelt.setHost(spanText(text, split.host), QUrl::DecodedMode);
        if (spelt.isValid() && sameField(spelt, before, Host)) {
            fields[Host] = spanText(text, split.host);
        }
        int port = -1;
        if (parsePort(spanText(text, split.port), &port) && port == before.port()) {
            fields[Port] = spanText(text, split.port);
        }
        for (int field = Host; field < FieldCount; ++field) {
            if (!unchanged(Field(field))) {
                fields[field] = wanted->at(field);
            }
        }
        out = text.left(split.begin) + joinedFields(QString(), fields) + text.mid(split.end);
    }
    // Whatever the stored spelling makes of it, the string must read as the edited server.
    const QUrl result = storedLdapServerUrl(out.toUtf8());
    if (isUnreadableLdapServerUrl(result) || !sameServer(ldapServerStringToUrl(out), edited)) {
        return edited;
    }
    return result;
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
    const ServerSplit split = splitServer(server);
    // Masks from `from` to the last character before the end that is no ':', so that the empty
    // fields that follow still show.
    const auto maskedFrom = [&server, &split](qsizetype from) {
        qsizetype to = split.end;
        while (to > from && server.at(to - 1) == u':') {
            --to;
        }
        return to > from ? server.left(from) + passwordMask + server.mid(to) : server;
    };
    if (!split.isUrl) {
        // The password is the fourth field; a ':' in an earlier one only moves it further on, so
        // everything from the fourth field on is masked. After "ldap:" it may also be the third: a
        // host named "ldap" written without the prefix that dirmngr needs for it.
        const qsizetype password = split.prefix.size > 0 ? 2 : 3;
        qsizetype from = split.fields.size() <= password ? split.end : split.fields.at(password).from;
        qsizetype to = split.end;
        while (to > from && server.at(to - 1) == u':') {
            --to;
        }
        // A URL not read as one (a quote or a word before it, another scheme, a blank or an
        // invisible character in the scheme) still holds its user information after the first
        // "//": the password from its first ':' to the last '@' is masked too.
        Span url;
        const qsizetype slashes = server.indexOf(QLatin1String("//"), split.begin);
        const qsizetype at = server.lastIndexOf(u'@', split.end - 1);
        if (slashes >= 0 && at > slashes) {
            const qsizetype colon = server.indexOf(u':', slashes + 2);
            if (colon >= 0 && colon < at - 1) {
                url = {colon + 1, at - colon - 1};
            }
        }
        if (!url.isNull() && url.end() >= from) {
            from = std::min(from, url.from);
            to = std::max(to, url.end());
            url = {};
        }
        QString out = to > from ? server.left(from) + passwordMask + server.mid(to) : server;
        return url.isNull() ? out : out.left(url.from) + passwordMask + out.mid(url.end());
    }
    // A port that ends in a ':', a ':' after it, or more ':' than user information and port
    // have, mean fields that are no URL's: a colon form written behind "ldap://", whose password
    // is at the latest its fourth field (a '@' in it makes the rest of it look like a host, a '?'
    // or '#' like a query). Masked from there, or from that field on.
    qsizetype from = server.indexOf(u':', split.rest);
    if (!split.port.isNull() && from == split.rest) {
        from = split.port.from - 1;
    }
    from = from < 0 || from >= split.end ? split.end : from + 1;
    qsizetype fourth = split.authority;
    for (int i = 0; i < 3 && fourth > 0; ++i) {
        fourth = server.indexOf(u':', fourth) + 1;
    }
    if (fourth > 0 && fourth <= split.end) {
        from = std::min(from, fourth);
    }
    const Span &password = split.password;
    if (!password.isNull() && password.size > 0) {
        if (password.end() >= from) {
            return maskedFrom(std::min(from, password.from));
        }
        const QString out = from < split.end ? maskedFrom(from) : server;
        return out.left(password.from) + passwordMask + out.mid(password.end());
    }
    return from < split.end ? maskedFrom(from) : server;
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
