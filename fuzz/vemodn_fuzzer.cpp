// Feeds arbitrary bytes to the distinguished-name type and checks that its views of the parsed
// attributes agree with each other and that its DN string reads back as the same attributes.
#include <Vemo/keycache/dn.h>

#include "dnroundtrip.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

using FuzzDn::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The pointer form reads up to the first NUL byte.
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QByteArray text = bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0'));
    const Vemo::DN dn(text.constData());

    qsizetype attributes = 0;
    qsizetype shown = 0;
    for (const Vemo::DN::Attribute &a : dn) {
        ++attributes;
        if (!a.name().trimmed().isEmpty() && !a.value().isEmpty()) {
            ++shown;
        }
        check(a.name() == a.name().toUpper());
    }
    // The default order has a place for every attribute it does not name and names none twice.
    check(dn.prettyAttributes().size() == shown);
    check(dn.prettyDN().isEmpty() == (shown == 0) && dn.dn().isEmpty() == (shown == 0));
    check(attributes == 0 || dn[dn.begin()->name()] == dn.begin()->value());

    // Written and read again, the DN has the same attributes (trimmed, empty ones left out).
    const Vemo::DN again(dn.dn());
    check(FuzzDn::flat(again) == FuzzDn::expectedAfterRoundTrip(dn));
    check(Vemo::DN(dn.dn(QStringLiteral(";"))).dn() == again.dn());

    // Valid UTF-8 reads the same through both constructors.
    const QString unicode = QString::fromUtf8(text);
    check(unicode.toUtf8() != text || Vemo::DN(unicode).dn() == dn.dn());

    // A copy that changes leaves the original alone.
    Vemo::DN copy = dn;
    copy.append(Vemo::DN::Attribute(QStringLiteral("X"), QStringLiteral("y")));
    check(
        std::distance(dn.begin(), dn.end()) == attributes && std::distance(copy.begin(), copy.end()) == attributes + 1);
    return 0;
}
