// The DN parser reads outside input (certificate subjects): it must stay in bounds, and what it
// accepts must serialise and look up without trouble.

#include <Vemo/qgpgme/dn.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QGpgME::DN::AttributeList attributes = QGpgME::DN::parse(input);
    QGpgME::DN dn(input.constData()); // a copy with a NUL at the end
    dn.setAttributeOrder({QStringLiteral("CN"), QStringLiteral("_X_"), QStringLiteral("O")});
    (void)dn.prettyDN();
    (void)dn[QStringLiteral("email")];
    for (const QGpgME::DN::Attribute &a : attributes) {
        // Names come upper-cased (a name of blanks only is trimmed to an empty one).
        if (a.name() != a.name().toUpper()) {
            std::abort();
        }
    }
    (void)QGpgME::DN::serialize(attributes).join(u',');
    return 0;
}
