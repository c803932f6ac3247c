// Key group files come from other users and machines: whatever the reader takes from one must be
// written back and read again as the same groups (ids, names and key fingerprints).

#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keygroupimportexport.h>
#include <Vemo/keycache/keygroupimportexport_p.h>

#include "support/keybuilder.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMap>
#include <QTemporaryDir>

#include <gpgme++/key.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

using Vemo::Testing::KeyGroupFileEntry;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

QMap<QString, std::pair<QString, QStringList>> byId(const std::vector<KeyGroupFileEntry> &entries)
{
    QMap<QString, std::pair<QString, QStringList>> map;
    // A group holds its keys as a set: the order of the fingerprints carries no meaning.
    for (const KeyGroupFileEntry &entry : entries) {
        QStringList fingerprints = entry.fingerprints;
        fingerprints.sort();
        map.insert(entry.id, {entry.name, fingerprints});
    }
    return map;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false;*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.ini"));
    const QString output = dir.filePath(QStringLiteral("output.ini"));
    QFile::remove(output);
    {
        QFile file(input);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const std::vector<KeyGroupFileEntry> read = Vemo::Testing::readKeyGroupFileEntries(input);
    for (const KeyGroupFileEntry &entry : read)
        check(!entry.id.isEmpty());

    Vemo::Test::KeyArena arena;
    {
        // The writer takes keys; a fingerprint that is empty or repeats an earlier one in the group
        // names no further key, and an id with "/" is refused.
        QMap<QString, std::pair<QString, QStringList>> expected;
        std::vector<Vemo::KeyGroup> groups;
        bool refused = false;
        for (const KeyGroupFileEntry &entry : read) {
            std::vector<GpgME::Key> keys;
            QStringList fingerprints;
            for (const QString &text : entry.fingerprints) {
                // A key's fingerprint is a C string of hex digits, written back as Latin-1.
                const QByteArray bytes = text.toUtf8();
                const QString fingerprint = QString::fromLatin1(bytes.constData());
                if (fingerprint.isEmpty() || fingerprints.contains(fingerprint))
                    continue;
                fingerprints.append(fingerprint);
                keys.push_back(arena.key().fingerprint(bytes.constData()).key());
            }
            if (entry.id.contains(u'/')) {
                refused = true;
                continue;
            }
            groups.emplace_back(entry.id, entry.name, keys, Vemo::KeyGroup::ApplicationConfig);
            fingerprints.sort();
            expected.insert(entry.id, {entry.name, fingerprints});
        }
        const Vemo::WriteKeyGroups written = Vemo::writeKeyGroups(output, groups);
        check(written == (refused ? Vemo::KeyGroupsWriteFailed : Vemo::KeyGroupsWritten));
        check(byId(Vemo::Testing::readKeyGroupFileEntries(output)) == expected);
    }
    return 0;
}
