// The "group" option of gpg.conf is written by hand: every line must read as the engine reads it
// (a trimmed name before the only "=", blank-separated members), and the groups written back in
// the engine's form must read as the same groups.

#include <Vemo/keycache/enginelines_p.h>

#include <QLoggingCategory>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList values = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).split(u'\n');
    const QMap<QString, std::vector<std::string>> groups = Vemo::readGpgConfGroups(values);
    static const QRegularExpression blank(QStringLiteral("\\s"));
    std::size_t members = 0;
    QStringList written;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        check(!it.key().isEmpty() && it.key() == it.key().trimmed() && !it.key().contains(u'='));
        QStringList line;
        for (const std::string &member : it.value()) {
            const QString word = QString::fromStdString(member);
            check(!word.isEmpty() && !word.contains(blank) && !word.contains(u'='));
            line.append(word);
        }
        members += it.value().size();
        written.append(it.key() + QStringLiteral(" = ") + line.join(u' '));
    }
    check(groups.size() <= values.size());
    check(Vemo::readGpgConfGroups(written) == groups);
    (void)members;
    return 0;
}
