// The "Token:" lines of the engine's private key files name the smart cards of a key: a line must
// read without trouble, and a card written back as the engine writes it (label percent-escaped)
// must read as the same card.

#include <Vemo/keycache/enginelines_p.h>

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool sameCard(const Vemo::SmartCardKeyInfo &a, const Vemo::SmartCardKeyInfo &b)
{
    return a.serialNumber == b.serialNumber && a.keyRef == b.keyRef && a.label == b.label;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &line : input.split('\n')) {
        Vemo::SmartCardKeyInfo info;
        if (!Vemo::readTokenLine(line + '\n', info))
            continue;
        check(!info.serialNumber.contains(u' ') && !info.keyRef.contains(u' ') && info.keyRef == info.keyRef.trimmed());
        // Fields that hold no blank and no line end can be written back.
        if (info.serialNumber.isEmpty() || info.keyRef.isEmpty() || info.serialNumber.contains(u'\n'))
            continue;
        const QByteArray written = "Token: " + info.serialNumber.toUtf8() + ' ' + info.keyRef.toUtf8() + " - "
            + info.label.toUtf8().toPercentEncoding() + '\n';
        Vemo::SmartCardKeyInfo again;
        check(Vemo::readTokenLine(written, again) && sameCard(again, info));
    }
    return 0;
}
