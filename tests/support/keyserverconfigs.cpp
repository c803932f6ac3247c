/*
 * Builds a KeyserverConfig by calling each setter once with its argument, so each row of the
 * directory-service tests can state every field in one expression.
 */
#include "support/keyserverconfigs.h"

Vemo::KeyserverConfig Vemo::Test::makeKeyserver(const QString &host, int port, KeyserverAuthentication authentication,
    const QString &user, const QString &password, KeyserverConnection connection, const QString &baseDn,
    const QStringList &flags)
{
    KeyserverConfig c;
    c.setHost(host);
    c.setPort(port);
    c.setAuthentication(authentication);
    c.setUser(user);
    c.setPassword(password);
    c.setConnection(connection);
    c.setLdapBaseDn(baseDn);
    c.setAdditionalFlags(flags);
    return c;
}
