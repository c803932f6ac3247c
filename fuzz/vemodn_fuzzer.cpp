// Feeds arbitrary bytes to the distinguished-name type and checks that its views of the parsed
// attributes agree with each other.
#include <Vemo/keycache/dn.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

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
        if (!a.name().isEmpty() && !a.value().isEmpty()) {
            ++shown;
        }
        if (a.name() != a.name().toUpper()) {
            std::abort();
        }
    }
    // The default order has a place for every attribute it does not name and names none twice.
    if (dn.prettyAttributes().size() != shown) {
        std::abort();
    }
    if (dn.prettyDN().isEmpty() != (shown == 0) || dn.dn().isEmpty() != (shown == 0)) {
        std::abort();
    }
    if (attributes > 0 && dn[dn.begin()->name()] != dn.begin()->value()) {
        std::abort();
    }

    // Valid UTF-8 reads the same through both constructors.
    const QString unicode = QString::fromUtf8(text);
    if (unicode.toUtf8() == text && Vemo::DN(unicode).dn() != dn.dn()) {
        std::abort();
    }

    // A copy that changes leaves the original alone.
    Vemo::DN copy = dn;
    copy.append(Vemo::DN::Attribute(QStringLiteral("X"), QStringLiteral("y")));
    if (std::distance(dn.begin(), dn.end()) != attributes
        || std::distance(copy.begin(), copy.end()) != attributes + 1) {
        std::abort();
    }
    return 0;
}
