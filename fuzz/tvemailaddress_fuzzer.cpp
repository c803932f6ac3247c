// Addresses come from user IDs of other people's keys: the splitter must stay in bounds, never let a
// line break through, and agree with the simple-address check.

#include <Vemo/platform/tvemailaddress.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString name, spec, comment;
    const auto result = TvEmailAddress::splitAddress(input, name, spec, comment);
    if (result == TvEmailAddress::AddressOk) {
        if (!spec.contains(QLatin1Char('@')) || hasLineBreak(name) || hasLineBreak(spec) || hasLineBreak(comment))
            std::abort();
    } else if (!name.isEmpty() || !spec.isEmpty() || !comment.isEmpty()) {
        std::abort();
    }
    if (TvEmailAddress::isValidSimpleAddress(input)) {
        QString n, s, c;
        if (TvEmailAddress::splitAddress(input, n, s, c) != TvEmailAddress::AddressOk || s != input || !n.isEmpty())
            std::abort();
    }
    return 0;
}
