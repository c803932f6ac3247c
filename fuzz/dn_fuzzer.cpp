// The DN parser reads outside input (certificate subjects): it must stay in bounds, and what it
// writes must read back as the same attributes, whichever separator joins them.

#include "dnroundtrip.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <strings.h>

using FuzzDn::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QGpgME::DN::AttributeList attributes = QGpgME::DN::parse(input);
    QGpgME::DN dn(input.constData()); // a copy with a NUL at the end
    check(FuzzDn::flat(dn.attributes()) == FuzzDn::flat(attributes));
    dn.setAttributeOrder({QStringLiteral("CN"), QStringLiteral("_X_"), QStringLiteral("O")});
    (void)dn.prettyDN();
    for (const QGpgME::DN::Attribute &a : attributes) {
        // Names come upper-cased (a name of blanks only is trimmed to an empty one).
        check(a.name() == a.name().toUpper());
    }

    const QStringList expected = FuzzDn::expectedAfterRoundTrip(attributes);
    for (const QString &separator :
        {QStringLiteral(","), QStringLiteral(";"), QStringLiteral("+"), QStringLiteral(", ")}) {
        const QString written = dn.dn(separator);
        check(written == QGpgME::DN::serialize(attributes).join(separator));
        check(FuzzDn::flat(QGpgME::DN::parse(written.toUtf8())) == expected);
    }
    check(FuzzDn::flat(QGpgME::DN(dn.dn()).attributes()) == expected);

    // The OID table read both ways: a name with an OID is that OID's name.
    const QByteArray name = input.left(input.indexOf('\0') < 0 ? input.size() : input.indexOf('\0'));
    if (const char *oid = QGpgME::DN::oidForAttributeName(name.constData())) {
        const char *back = QGpgME::DN::attributeNameForOID(oid);
        check(back && strcasecmp(back, name.constData()) == 0);
    }
    return 0;
}
