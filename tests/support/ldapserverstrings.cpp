#include "support/ldapserverstrings.h"

#include <QDebug>
#include <QStringList>

namespace {

// No piece holds a 'Z', so that the secret, which starts with one, is met only where it was put.
const QStringList pieces {QStringLiteral("a"), QStringLiteral("b.example"), QStringLiteral("xn--bcher-kva.de"),
    QStringLiteral("LDAP.EXAMPLE"), QStringLiteral("389"), QStringLiteral("0"), QStringLiteral("://"),
    QStringLiteral("@"), QStringLiteral(":"), QStringLiteral("/"), QStringLiteral("?"), QStringLiteral("#"),
    QStringLiteral(" "), QStringLiteral("%41"), QStringLiteral(","), QStringLiteral("="), QStringLiteral("ldap:"),
    QStringLiteral("ldap://"), QStringLiteral("cn=x"), QString::fromUtf8("b\xc3\xbc"), QStringLiteral("starttls"),
    QStringLiteral("\t")};

QString field(QRandomGenerator &random, int most)
{
    QString out;
    const int count = int(random.bounded(most + 1));
    for (int i = 0; i < count; ++i) {
        out += pieces.at(int(random.bounded(int(pieces.size()))));
    }
    return out;
}

} // namespace

Vemo::Test::GeneratedServer Vemo::Test::generatedServer(QRandomGenerator &random)
{
    GeneratedServer out;
    out.secret = QStringLiteral("Zq%1").arg(random.generate());
    const QString password = field(random, 2) + out.secret + field(random, 2);
    const QString host = random.bounded(3) == 0 ? field(random, 3) : QStringLiteral("h.example");
    const QString port = random.bounded(2) == 0 ? field(random, 1) : QStringLiteral("389");
    const QString user = field(random, 3);
    const QString baseDn = field(random, 3);
    const QString flags = field(random, 2);
    const QString ends = random.bounded(4) == 0 ? QStringLiteral(" ") : QString();
    QString server;
    switch (random.bounded(4)) {
    case 0:
    case 1: {
        QStringList fields {host, port, user, password, baseDn, flags};
        // Trailing fields left out, or dirmngr's final ':'.
        const int kept = 4 + int(random.bounded(3));
        fields = fields.mid(0, kept);
        if (random.bounded(3) == 0) {
            fields.append(QString());
        }
        const QStringList prefixes {QString(), QString(), QStringLiteral("ldap:"), QStringLiteral("LDAP:")};
        server = prefixes.at(int(random.bounded(int(prefixes.size())))) + fields.join(u':');
        break;
    }
    case 2: {
        // Also the spellings that read as neither form: a quote gpgconf keeps, a blank or a word
        // before the URL, another scheme, a blank or an invisible character before or in "://".
        const QStringList schemes {QStringLiteral("ldap://"), QStringLiteral("ldaps://"), QStringLiteral("LDAP://"),
            QStringLiteral("\"ldap://"), QStringLiteral("\"\"ldap://"), QStringLiteral(" \"ldap://"),
            QStringLiteral("'ldap://"), QStringLiteral("ldapi://"), QStringLiteral("ldap ://"),
            QString::fromUtf8("ldap\xe2\x80\x8b://"), QString::fromUtf8("ldap:\xe2\x80\x8b//"),
            QStringLiteral("x ldap://")};
        server = schemes.at(int(random.bounded(int(schemes.size())))) + user + u':' + password + u'@' + host;
        if (random.bounded(2) == 0) {
            server += u':' + port;
        }
        if (random.bounded(2) == 0) {
            server += u'/' + baseDn;
        }
        break;
    }
    case 3:
        server = QStringLiteral("ldap://") + QStringList {host, port, user, password, baseDn, flags}.join(u':');
        break;
    }
    out.stored = (ends + server + ends).toUtf8();
    // An old file's Latin-1 byte, at the end where it changes no form.
    if (random.bounded(8) == 0) {
        out.stored.append(random.bounded(2) == 0 ? "\xe9" : "M\xfcller");
    }
    return out;
}

quint32 Vemo::Test::propertySeed(quint32 fallback)
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("VEMO_TEST_SEED").toUInt(&ok);
    const quint32 used = ok ? seed : fallback;
    qInfo().noquote() << "seed" << used << "(VEMO_TEST_SEED reruns another)";
    return used;
}
