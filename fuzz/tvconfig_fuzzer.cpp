// Configuration files are written by hand and by other programs: the parser must stay in bounds,
// and every value it reads must survive being written and read again without injecting anything.

#include <Vemo/platform/tvconfig_p.h>

#include <QByteArray>
#include <QLoggingCategory>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Writes one entry into an empty document and checks that exactly that entry reads back.
void checkRoundTrip(const QString &group, const QString &key, const QByteArray &value)
{
    TvConfigFormat::Document doc;
    TvConfigFormat::setEntry(doc, group, key, TvConfigFormat::escapeValue(value));
    TvConfigLayer layer;
    layer.doc = TvConfigFormat::parse(TvConfigFormat::serialize(doc));
    layer.rebuildIndex();
    const auto git = layer.groups.constFind(group);
    if (git == layer.groups.cend() || git->keyOrder != QStringList {key} || !git->localized.isEmpty())
        std::abort();
    if (layer.groupOrder != (group.isEmpty() ? QStringList() : QStringList {group}) || layer.groups.size() != 1)
        std::abort();
    if (TvConfigFormat::unescape(git->plain.value(key).raw) != value)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("org.travo.nimbe.tvf6.config.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    TvConfigLayer layer;
    layer.doc = TvConfigFormat::parse(input);
    layer.rebuildIndex();

    int checked = 0;
    for (auto git = layer.groups.cbegin(); git != layer.groups.cend() && checked < 16; ++git) {
        for (auto eit = git->plain.cbegin(); eit != git->plain.cend() && checked < 16; ++eit, ++checked) {
            const QByteArray value = TvConfigFormat::unescape(eit->raw);
            checkRoundTrip(git.key(), eit.key(), value);
            // The text as a list, written as a list, reads back as the same list.
            QStringList list;
            for (const QByteArray &element : TvConfigFormat::splitList(eit->raw))
                list.append(QString::fromUtf8(TvConfigFormat::unescape(element)));
            QStringList back;
            for (const QByteArray &element : TvConfigFormat::splitList(TvConfigFormat::joinList(list)))
                back.append(QString::fromUtf8(TvConfigFormat::unescape(element)));
            if (back != list)
                std::abort();
        }
    }
    // The raw input itself as a value, a key and a group name.
    checkRoundTrip(QStringLiteral("G"), QStringLiteral("k"), input);
    const QString text = QString::fromUtf8(input);
    if (!text.isEmpty())
        checkRoundTrip(text, text, text.toUtf8());
    return 0;
}
