// Addresses come from user IDs of other people's keys: the splitter must stay in bounds, never let a
// line break through, agree with the simple-address check, and split the address it gives back
// (name quoted, address in angle brackets, comment in parentheses) into the same parts.

#include <Vemo/platform/tvemailaddress.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

QString escaped(QString s, const QString &specials)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        if (specials.contains(s.at(i)))
            s.insert(i, QLatin1Char('\\'));
    }
    return s;
}

QString recombined(const QString &name, const QString &spec, const QString &comment)
{
    QString out;
    if (!name.isEmpty())
        out += QLatin1Char('"') + escaped(name, QStringLiteral("\\\"")) + QStringLiteral("\" ");
    out += QLatin1Char('<') + spec + QLatin1Char('>');
    if (!comment.isEmpty())
        out += QStringLiteral(" (") + escaped(comment, QStringLiteral("\\()")) + QLatin1Char(')');
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString name, spec, comment;
    const auto result = TvEmailAddress::splitAddress(input, name, spec, comment);
    if (result == TvEmailAddress::AddressOk) {
        check(spec.contains(QLatin1Char('@')) && !hasLineBreak(name) && !hasLineBreak(spec) && !hasLineBreak(comment));
        QString n, s, c;
        check(TvEmailAddress::splitAddress(recombined(name, spec, comment), n, s, c) == TvEmailAddress::AddressOk);
        // Empty comments leave an empty part in the joined text, which reads back trimmed.
        check(n == name && s == spec && c == comment.trimmed());
    } else {
        check(name.isEmpty() && spec.isEmpty() && comment.isEmpty());
    }
    if (TvEmailAddress::isValidSimpleAddress(input)) {
        QString n, s, c;
        check(TvEmailAddress::splitAddress(input, n, s, c) == TvEmailAddress::AddressOk && s == input && n.isEmpty());
    }
    return 0;
}
