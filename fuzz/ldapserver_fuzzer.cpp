// dirmngr's LDAP server strings come from configuration files: reading one must never crash,
// and whatever reads as a server must write back to a string that reads as the same server.

#include <Vemo/qgpgme/ldapserver.h>

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString server = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QUrl url = QGpgME::ldapServerStringToUrl(server);
    if (!url.isValid()) {
        return 0;
    }
    QString written;
    if (!QGpgME::ldapUrlToServerString(url, &written)) {
        return 0;
    }
    const QUrl again = QGpgME::ldapServerStringToUrl(written);
    QString rewritten;
    if (!again.isValid() || !QGpgME::ldapUrlToServerString(again, &rewritten) || rewritten != written) {
        std::abort();
    }
    return 0;
}
