#pragma once

#include <Vemo/vemo_export.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace Vemo {

// How to bind to an LDAP directory service.
enum class KeyserverAuthentication {
    Anonymous,
    // The current user's Active Directory credentials (the flag word "ntds").
    ActiveDirectory,
    // A user name (bind DN) and a password.
    UserPassword,
};

// How the connection to an LDAP directory service is secured.
enum class KeyserverConnection {
    // Whatever the engine uses by default.
    Default,
    Plain,
    StartTls,
    // LDAP tunnelled through TLS.
    TlsTunnel,
};

// One LDAP directory service as the engine's keyserver options hold it, convertible to and from
// the "ldap:" URL form of the configuration layer (user and password in the user information, the
// base DN in the query, the connection, "ntds" and the additional flags in the fragment).
//
// A plain value: setters store what they are given; nothing is checked here. The password is held
// in the clear because the engine reads it from its configuration in that form; never log it.
class VEMO_EXPORT KeyserverConfig
{
public:
    KeyserverConfig();
    ~KeyserverConfig();
    KeyserverConfig(const KeyserverConfig &other);
    KeyserverConfig &operator=(const KeyserverConfig &other);
    // A moved-from value reads as a default value.
    KeyserverConfig(KeyserverConfig &&other) noexcept;
    KeyserverConfig &operator=(KeyserverConfig &&other) noexcept;

    static KeyserverConfig fromUrl(const QUrl &url);
    QUrl toUrl() const;

    // A value read from a URL that stands for a stored server string
    // (QGpgME::storedLdapServerUrl()) converts back to that same URL, so the string is written
    // back as it is stored, until a setter runs: then it is a server of its own fields.
    //
    // A stored string the configuration layer cannot read gives a value without fields that
    // shows the string (unreadableServer(), its password masked) and holds no more of it.
    bool isUnreadable() const;
    QString unreadableServer() const;

    QString host() const;
    void setHost(const QString &host);

    // -1: not set, the engine's default port applies.
    int port() const;
    void setPort(int port);

    KeyserverAuthentication authentication() const;
    void setAuthentication(KeyserverAuthentication authentication);

    QString user() const;
    void setUser(const QString &user);

    QString password() const;
    void setPassword(const QString &password);

    KeyserverConnection connection() const;
    void setConnection(KeyserverConnection connection);

    QString ldapBaseDn() const;
    void setLdapBaseDn(const QString &baseDn);

    // Flag words passed through to the engine: distinct, sorted by QString's operator<.
    QStringList additionalFlags() const;
    void setAdditionalFlags(const QStringList &flags);

private:
    class Private;
    const Private &data() const;
    Private &edit();
    std::unique_ptr<Private> d;
};

// Equal in the eight fields; unreadable values are equal when they stand for the same stored string.
// Whether a readable value still stands for a stored string is not compared.
VEMO_EXPORT bool operator==(const KeyserverConfig &lhs, const KeyserverConfig &rhs);

} // namespace Vemo
