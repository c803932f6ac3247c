#pragma once

#include <Vemo/config/keyserverconfig.h>

#include <QString>
#include <QStringList>

namespace Vemo::Test {

// A directory service with every field given, for the tables of the directory-service tests.
KeyserverConfig makeKeyserver(const QString &host, int port, KeyserverAuthentication authentication,
    const QString &user, const QString &password, KeyserverConnection connection, const QString &baseDn = {},
    const QStringList &flags = {});

} // namespace Vemo::Test
