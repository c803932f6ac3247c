#include <Vemo/config/keyserverconfig.h>

#include <Vemo/qgpgme/ldapserver.h>

#include <set>

using namespace Vemo;

namespace {

const QString ldapScheme = QStringLiteral("ldap");
const QString ntdsWord = QStringLiteral("ntds");
const QString plainWord = QStringLiteral("plain");
const QString startTlsWord = QStringLiteral("starttls");
const QString tlsTunnelWord = QStringLiteral("ldaptls");

// Tolerant parsing takes "%XX" in the text for an escape, so a literal '%' is written as "%25"
// and read back fully decoded; otherwise "50%" would come back as "50%25" and "%41" as "A".
QString escapePercent(QString text)
{
    text.replace(u'%', QStringLiteral("%25"));
    return text;
}

} // namespace

class KeyserverConfig::Private
{
public:
    QString host;
    int port = -1;
    KeyserverAuthentication authentication = KeyserverAuthentication::Anonymous;
    QString user;
    QString password;
    KeyserverConnection connection = KeyserverConnection::Default;
    QString ldapBaseDn;
    std::set<QString> additionalFlags;
    // The URL the value was read from while it stands for a stored server string
    // (QGpgME::storedLdapServerUrl()); empty for any other value and once a setter has run.
    QUrl stored;
};

KeyserverConfig::KeyserverConfig() : d(std::make_unique<Private>()) { }

KeyserverConfig::~KeyserverConfig() = default;

KeyserverConfig::KeyserverConfig(const KeyserverConfig &other) : d(std::make_unique<Private>(other.data())) { }

KeyserverConfig &KeyserverConfig::operator=(const KeyserverConfig &other)
{
    if (this != &other) {
        edit() = other.data();
    }
    return *this;
}

KeyserverConfig::KeyserverConfig(KeyserverConfig &&other) noexcept = default;

KeyserverConfig &KeyserverConfig::operator=(KeyserverConfig &&other) noexcept = default;

const KeyserverConfig::Private &KeyserverConfig::data() const
{
    // Never destroyed: objects that go at the end of the process may still need it.
    static const Private &empty = *new Private;
    return d ? *d : empty;
}

KeyserverConfig::Private &KeyserverConfig::edit()
{
    if (!d) {
        d = std::make_unique<Private>();
    }
    // Every setter comes through here: a value given fields is no longer the stored string.
    d->stored.clear();
    return *d;
}

KeyserverConfig KeyserverConfig::fromUrl(const QUrl &url)
{
    KeyserverConfig result;
    Private &r = *result.d;
    // It has no fields to read; it stays what it is.
    if (QGpgME::isUnreadableLdapServerUrl(url)) {
        r.stored = url;
        return result;
    }
    if (QGpgME::isStoredLdapServerUrl(url)) {
        r.stored = url;
    }
    // As the stored string spells it, which the URL's host may not.
    r.host = QGpgME::ldapServerHost(url);
    r.port = url.port();
    r.user = url.userName(QUrl::FullyDecoded);
    r.password = url.password(QUrl::FullyDecoded);
    if (!r.user.isEmpty()) {
        r.authentication = KeyserverAuthentication::UserPassword;
    }
    if (url.hasFragment()) {
        const QStringList parts = url.fragment(QUrl::FullyDecoded).split(u',', Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            const QString word = part.trimmed().toLower();
            // A part of blanks only carries no word; kept, it would come back as an empty flag.
            if (word.isEmpty()) {
                continue;
            }
            if (word == ntdsWord) {
                r.authentication = KeyserverAuthentication::ActiveDirectory;
            } else if (word == plainWord) {
                r.connection = KeyserverConnection::Plain;
            } else if (word == startTlsWord) {
                r.connection = KeyserverConnection::StartTls;
            } else if (word == tlsTunnelWord) {
                r.connection = KeyserverConnection::TlsTunnel;
            } else {
                r.additionalFlags.insert(word);
            }
        }
    }
    if (url.hasQuery()) {
        r.ldapBaseDn = url.query(QUrl::FullyDecoded);
    }
    return result;
}

QUrl KeyserverConfig::toUrl() const
{
    const Private &p = data();
    if (!p.stored.isEmpty()) {
        return p.stored;
    }
    QUrl url;
    url.setScheme(ldapScheme);
    if (!p.user.isEmpty()) {
        url.setUserName(p.user, QUrl::DecodedMode);
    }
    if (!p.password.isEmpty()) {
        url.setPassword(p.password, QUrl::DecodedMode);
    }
    url.setHost(p.host, QUrl::DecodedMode);
    if (p.port != -1) {
        url.setPort(p.port);
    }
    if (!p.ldapBaseDn.isEmpty()) {
        url.setQuery(escapePercent(p.ldapBaseDn), QUrl::TolerantMode);
    }
    QStringList words;
    switch (p.connection) {
    case KeyserverConnection::Plain:
        words.append(plainWord);
        break;
    case KeyserverConnection::StartTls:
        words.append(startTlsWord);
        break;
    case KeyserverConnection::TlsTunnel:
        words.append(tlsTunnelWord);
        break;
    case KeyserverConnection::Default:
        break;
    }
    if (p.authentication == KeyserverAuthentication::ActiveDirectory) {
        words.append(ntdsWord);
    }
    words.append(QStringList(p.additionalFlags.cbegin(), p.additionalFlags.cend()));
    if (!words.isEmpty()) {
        url.setFragment(escapePercent(words.join(u',')), QUrl::TolerantMode);
    }
    // QUrl rewrites the host (lower case, the punycode or the Unicode form of its choice); the
    // engine gets it as it was given.
    return p.host == url.host(QUrl::FullyDecoded) ? url : QGpgME::ldapServerUrlWithHost(url, p.host);
}

bool KeyserverConfig::isUnreadable() const
{
    return QGpgME::isUnreadableLdapServerUrl(data().stored);
}

QString KeyserverConfig::unreadableServer() const
{
    return QGpgME::unreadableLdapServerText(data().stored);
}

QString KeyserverConfig::host() const
{
    return data().host;
}

void KeyserverConfig::setHost(const QString &host)
{
    edit().host = host;
}

int KeyserverConfig::port() const
{
    return data().port;
}

void KeyserverConfig::setPort(int port)
{
    edit().port = port;
}

KeyserverAuthentication KeyserverConfig::authentication() const
{
    return data().authentication;
}

void KeyserverConfig::setAuthentication(KeyserverAuthentication authentication)
{
    edit().authentication = authentication;
}

QString KeyserverConfig::user() const
{
    return data().user;
}

void KeyserverConfig::setUser(const QString &user)
{
    edit().user = user;
}

QString KeyserverConfig::password() const
{
    return data().password;
}

void KeyserverConfig::setPassword(const QString &password)
{
    edit().password = password;
}

KeyserverConnection KeyserverConfig::connection() const
{
    return data().connection;
}

void KeyserverConfig::setConnection(KeyserverConnection connection)
{
    edit().connection = connection;
}

QString KeyserverConfig::ldapBaseDn() const
{
    return data().ldapBaseDn;
}

void KeyserverConfig::setLdapBaseDn(const QString &baseDn)
{
    edit().ldapBaseDn = baseDn;
}

QStringList KeyserverConfig::additionalFlags() const
{
    const auto &flags = data().additionalFlags;
    return QStringList(flags.cbegin(), flags.cend());
}

void KeyserverConfig::setAdditionalFlags(const QStringList &flags)
{
    edit().additionalFlags = std::set<QString>(flags.cbegin(), flags.cend());
}

bool Vemo::operator==(const KeyserverConfig &lhs, const KeyserverConfig &rhs)
{
    return lhs.host() == rhs.host() && lhs.port() == rhs.port() && lhs.authentication() == rhs.authentication()
        && lhs.user() == rhs.user() && lhs.password() == rhs.password() && lhs.connection() == rhs.connection()
        && lhs.ldapBaseDn() == rhs.ldapBaseDn() && lhs.additionalFlags() == rhs.additionalFlags()
        && lhs.isUnreadable() == rhs.isUnreadable() && (!lhs.isUnreadable() || lhs.toUrl() == rhs.toUrl());
}
