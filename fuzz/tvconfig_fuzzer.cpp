// Configuration files are written by hand and by other programs: the parser must stay in bounds,
// every value it reads must survive being written and read again without injecting anything, a
// file must read the same after it is written back and after edits of other entries, and the
// cascade must honour the locks of a system-wide file.

#include <Vemo/platform/tvconfig.h>
#include <Vemo/platform/tvconfig_p.h>
#include <Vemo/platform/tvconfiggroup.h>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

TvConfigLayer layerOf(const QByteArray &text)
{
    TvConfigLayer layer;
    layer.doc = TvConfigFormat::parse(text);
    layer.rebuildIndex();
    return layer;
}

QString describe(const TvConfigLayer::Entry &e)
{
    return QString::fromLatin1(e.raw.toHex()) + (e.locked ? QStringLiteral("!") : QString());
}

// Everything a reader of the layer can see, group by group.
QStringList snapshot(const TvConfigLayer &layer, const QString &leaveOut = QString(), bool leaveOutGroup = false,
    const QString &group = QString())
{
    QStringList out = layer.groupOrder;
    if (leaveOutGroup)
        out.removeAll(group);
    out = {out.join(QLatin1Char('\n'))}; // the order counts
    for (auto git = layer.groups.cbegin(); git != layer.groups.cend(); ++git) {
        if (leaveOutGroup && git.key() == group)
            continue;
        QStringList keys = git->keyOrder;
        if (git.key() == group)
            keys.removeAll(leaveOut);
        // A group without entries is invisible to readers; its lock counts with each entry.
        if (keys.isEmpty())
            continue;
        const QString prefix
            = QLatin1Char('[') + git.key() + (git->locked ? QStringLiteral("]!") : QStringLiteral("]"));
        out.append(prefix + keys.join(QLatin1Char('\n')));
        for (const QString &key : std::as_const(keys)) {
            if (git->plain.contains(key))
                out.append(prefix + key + QLatin1Char('=') + describe(git->plain.value(key)));
            const auto lit = git->localized.constFind(key);
            if (lit == git->localized.cend())
                continue;
            for (auto it = lit->cbegin(); it != lit->cend(); ++it)
                out.append(prefix + key + QLatin1Char('[') + it.key() + QStringLiteral("]=") + describe(*it));
        }
    }
    out.sort();
    return out;
}

// Writes one entry into an empty document and checks that exactly that entry reads back.
void checkRoundTrip(const QString &group, const QString &key, const QByteArray &value)
{
    TvConfigFormat::Document doc;
    TvConfigFormat::setEntry(doc, group, key, TvConfigFormat::escapeValue(value));
    const TvConfigLayer layer = layerOf(TvConfigFormat::serialize(doc));
    const auto git = layer.groups.constFind(group);
    check(git != layer.groups.cend() && git->keyOrder == QStringList {key} && git->localized.isEmpty());
    check(layer.groupOrder == (group.isEmpty() ? QStringList() : QStringList {group}) && layer.groups.size() == 1);
    check(TvConfigFormat::unescape(git->plain.value(key).raw) == value);
}

// Edits of one group of a parsed file leave everything else as it was.
void checkEdits(const QByteArray &input, const TvConfigLayer &layer, const QString &group)
{
    const TvConfigLayer::Group &g = layer.groups.value(group);
    const QByteArray value = "changed, [x]\n#";
    const QByteArray raw = TvConfigFormat::escapeValue(value);

    TvConfigFormat::Document doc = TvConfigFormat::parse(input);
    const QString newKey = QStringLiteral("fuzz new key");
    TvConfigFormat::setEntry(doc, group, newKey, raw);
    TvConfigLayer edited = layerOf(TvConfigFormat::serialize(doc));
    const TvConfigLayer::Group &e = edited.groups.value(group);
    if (!g.keyOrder.contains(newKey)) {
        check(e.keyOrder == g.keyOrder + QStringList {newKey});
        check(TvConfigFormat::unescape(e.plain.value(newKey).raw) == value);
        check(snapshot(edited, newKey, false, group) == snapshot(layer, newKey, false, group));
    }

    for (const QString &key : g.keyOrder) {
        doc = TvConfigFormat::parse(input);
        TvConfigFormat::deleteEntry(doc, group, key);
        edited = layerOf(TvConfigFormat::serialize(doc));
        check(!edited.groups.value(group).keyOrder.contains(key));
        check(snapshot(edited, key, false, group) == snapshot(layer, key, false, group));
        if (!g.plain.contains(key))
            continue;
        doc = TvConfigFormat::parse(input);
        TvConfigFormat::setEntry(doc, group, key, raw);
        edited = layerOf(TvConfigFormat::serialize(doc));
        const TvConfigLayer::Entry changed = edited.groups.value(group).plain.value(key);
        check(changed.raw == raw && changed.locked == g.plain.value(key).locked);
        check(snapshot(edited, key, false, group) == snapshot(layer, key, false, group));
        break; // one changed key per group is enough
    }

    doc = TvConfigFormat::parse(input);
    TvConfigFormat::deleteGroup(doc, group);
    edited = layerOf(TvConfigFormat::serialize(doc));
    check(!edited.groups.contains(group));
    check(snapshot(edited, QString(), true, group) == snapshot(layer, QString(), true, group));
}

std::unique_ptr<QTemporaryDir> folders;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The input as a system-wide file under a user's file that sets every plain entry: what a program
// reads is the user's value unless the system-wide file locks the entry or its group.
void checkCascade(const QByteArray &input, const TvConfigLayer &system)
{
    writeFile(folders->filePath(QStringLiteral("system/fuzzrc")), input);
    TvConfigFormat::Document user;
    for (auto git = system.groups.cbegin(); git != system.groups.cend(); ++git) {
        for (const QString &key : git->keyOrder)
            TvConfigFormat::setEntry(user, git.key(), key, "user");
    }
    writeFile(folders->filePath(QStringLiteral("user/fuzzrc")), TvConfigFormat::serialize(user));

    const TvConfig config(QStringLiteral("fuzzrc"));
    int checked = 0;
    for (auto git = system.groups.cbegin(); git != system.groups.cend() && checked < 32; ++git) {
        const TvConfigGroup cg = config.group(git.key());
        for (auto eit = git->plain.cbegin(); eit != git->plain.cend() && checked < 32; ++eit, ++checked) {
            // A lock on any translation of the key locks the key in every language.
            bool locked = git->locked || eit->locked;
            const auto translations = git->localized.constFind(eit.key());
            if (translations != git->localized.cend()) {
                for (const TvConfigLayer::Entry &translation : *translations)
                    locked = locked || translation.locked;
            }
            const QString expected
                = locked ? TvConfigFormat::decodeText(TvConfigFormat::unescape(eit->raw)) : QStringLiteral("user");
            check(cg.readEntryUntranslated(eit.key(), QStringLiteral("default")) == expected);
            check(cg.isEntryImmutable(eit.key()) == locked);
            // The typed readers stay in bounds on whatever the file holds.
            (void)cg.readEntry(eit.key(), 0);
            (void)cg.readEntry(eit.key(), 0u);
            (void)cg.readEntry(eit.key(), false);
            (void)cg.readEntry(eit.key(), QColor());
            (void)cg.readEntry(eit.key(), QSize());
            (void)cg.readEntry(eit.key(), QStringList());
            (void)cg.readEntry(eit.key(), QList<int>());
            (void)cg.readEntry(eit.key(), QList<bool>());
            (void)cg.readEntry(eit.key(), QByteArray());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("org.travo.nimbe.tvf6.config.warning=false"));
    folders = std::make_unique<QTemporaryDir>();
    check(folders->isValid() && QDir(folders->path()).mkpath(QStringLiteral("user"))
        && QDir(folders->path()).mkpath(QStringLiteral("system")));
    qputenv("XDG_CONFIG_HOME", folders->filePath(QStringLiteral("user")).toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", folders->filePath(QStringLiteral("system")).toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const TvConfigLayer layer = layerOf(input);

    // Written back unchanged, the file is the same file.
    TvConfigFormat::Document doc = TvConfigFormat::parse(input);
    check(snapshot(layerOf(TvConfigFormat::serialize(doc))) == snapshot(layer));

    int checked = 0;
    for (auto git = layer.groups.cbegin(); git != layer.groups.cend() && checked < 16; ++git) {
        checkEdits(input, layer, git.key());
        for (auto eit = git->plain.cbegin(); eit != git->plain.cend() && checked < 16; ++eit, ++checked) {
            const QByteArray value = TvConfigFormat::unescape(eit->raw);
            checkRoundTrip(git.key(), eit.key(), value);
            // The text as a list, written as a list, reads back as the same list.
            QStringList list;
            for (const QByteArray &element : TvConfigFormat::splitList(eit->raw))
                list.append(TvConfigFormat::decodeText(TvConfigFormat::unescape(element)));
            QStringList back;
            for (const QByteArray &element : TvConfigFormat::splitList(TvConfigFormat::joinList(list)))
                back.append(TvConfigFormat::decodeText(TvConfigFormat::unescape(element)));
            check(back == list);
        }
    }
    checkCascade(input, layer);

    // The raw input itself as a value, a key and a group name.
    checkRoundTrip(QStringLiteral("G"), QStringLiteral("k"), input);
    const QString text = TvConfigFormat::decodeText(input);
    if (!text.isEmpty())
        checkRoundTrip(text, text, text.toUtf8());
    checkRoundTrip(QString(), text.isEmpty() ? QStringLiteral("k") : text, input);
    return 0;
}
