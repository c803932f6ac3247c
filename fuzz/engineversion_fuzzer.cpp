// Engine versions come from the installed programs and from callers: the comparison must be an
// order on whatever reads as a version, and false for anything that does not.

#include <Vemo/engine/gnupg.h>

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool atLeast(const QByteArray &minimum, const QByteArray &actual)
{
    return Vemo::versionIsAtLeast(minimum.constData(), actual.constData());
}

// Every version is at least 0.0.0.
bool isVersion(const QByteArray &text)
{
    return atLeast("0", text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Up to three versions, separated by NUL bytes (the functions read C strings).
    QList<QByteArray> v = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    while (v.size() < 3)
        v.append(v.constFirst());
    const QByteArray &a = v[0], &b = v[1], &c = v[2];
    check(!Vemo::versionIsAtLeast(nullptr, a.constData()) && !Vemo::versionIsAtLeast(a.constData(), nullptr));
    check(atLeast(a, a) == isVersion(a));
    if (atLeast(a, b))
        check(isVersion(a) && isVersion(b));
    if (isVersion(a) && isVersion(b))
        check(atLeast(a, b) || atLeast(b, a));
    if (atLeast(a, b) && atLeast(b, c))
        check(atLeast(a, c));
    return 0;
}
