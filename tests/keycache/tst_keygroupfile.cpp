/*
 * Checks that writeKeyGroups stores KeyGroup objects in an INI file and that readKeyGroups loads
 * them back, turning fingerprints into keys held by a KeyCache. initTestCase must run first: it
 * makes three keys and puts only two of them into the cache, so the third can be written but never
 * resolved on reading. Each test writes to a path newPath has not handed out before, and most read
 * back through freshCopy. Other tests parse hand-written files and use LogCapture to count the
 * warnings logged under the library's category. The last test moves groups read from a foreign
 * file into a KeyGroupConfig and checks that the result holds them only as entry values.
 */
#include <Vemo/keycache/keygroupimportexport.h>

#include "support/cachedkeys.h"
#include "support/keybuilder.h"
#include "support/logcapture.h"
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keygroupconfig.h>
#include <Vemo/platform/tvconfig.h>
#include <Vemo/platform/tvconfiggroup.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <algorithm>

using namespace Vemo;

namespace {

// Only these two fingerprints are put into the cache. Tests compare read-back fingerprints as
// strings against these arrays. The "list" row writes B before A and expects A before B, so the
// comparisons depend on the order readKeyGroups returns, not on the order in the file.
const char fprA[] = "AAAA000000000000000000000000000000000001";
const char fprB[] = "BBBB000000000000000000000000000000000002";
// Never in the key cache.
const char fprUnknown[] = "CCCC000000000000000000000000000000000003";

// LogCapture listens on this category, so only messages that the reading and writing functions log
// under it are counted.
const QString category = QStringLiteral("org.travo.nimbe.libvemo");

// QSettings caches what a process wrote per path, so every file is new and the on-disk form is
// read through a copy.
QString newPath(const QString &stem)
{
    // The counter only grows, so every call in a run gives a different file, e.g. a third call
    // newPath("copy") gives "<tmp>/copy-3.ini". VEMO_TEST_TMP is expected to name a writable
    // folder.
    static int counter = 0;
    return qEnvironmentVariable("VEMO_TEST_TMP") + QStringLiteral("/%1-%2.ini").arg(stem).arg(++counter);
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // On failure QVERIFY2 reports the path and returns from this helper only. Truncate replaces
    // anything already at the path.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

QString freshCopy(const QString &path)
{
    // QFile::copy does not overwrite an existing file, so the target must be a path newPath has
    // not handed out before.
    const QString copy = newPath(QStringLiteral("copy"));
    QFile::copy(path, copy);
    return copy;
}

// Keeps the order of group.keys(), so a comparison with an expected list checks order as well as
// content.
QStringList fingerprints(const KeyGroup &group)
{
    QStringList result;
    for (const GpgME::Key &key : group.keys()) {
        result.push_back(QString::fromLatin1(key.primaryFingerprint()));
    }
    return result;
}

QStringList ids(const std::vector<KeyGroup> &groups)
{
    QStringList result;
    for (const KeyGroup &group : groups) {
        result.push_back(group.id());
    }
    return result;
}

// Returns the first group with the id, or nullptr if none has it. The pointer stays valid only
// while the vector is not changed.
const KeyGroup *findGroup(const std::vector<KeyGroup> &groups, const QString &id)
{
    const auto it = std::find_if(groups.begin(), groups.end(), [&id](const KeyGroup &g) { return g.id() == id; });
    return it == groups.end() ? nullptr : &*it;
}

} // namespace

class KeyGroupFileTest : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the cache and the keys go before the arena that
    // backs them.
    Test::KeyArena arena;
    GpgME::Key keyA, keyB, keyUnknown;
    std::shared_ptr<KeyCache> cache;

    // Groups built here are mutable and claim ApplicationConfig as their source. roundTrip expects
    // them to read back immutable, so mutability is not carried through the file.
    KeyGroup group(const QString &id, const QString &name, const std::vector<GpgME::Key> &keys)
    {
        KeyGroup g(id, name, keys, KeyGroup::ApplicationConfig);
        g.setIsImmutable(false);
        return g;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Each made key has just a fingerprint and one user ID, which is enough for the cache to
        // resolve it by fingerprint.
        const auto make = [this](const char *fpr) {
            auto b = arena.key();
            b.fingerprint(fpr);
            b.userID("someone");
            return b.key();
        };
        keyA = make(fprA);
        keyB = make(fprB);
        keyUnknown = make(fprUnknown);
        // keyUnknown stays out of the cache on purpose; the rows that write it expect it to be
        // dropped on reading.
        cache = Test::fillKeyCache({keyA, keyB});
    }

    void cleanupTestCase()
    {
        // Empties the shared cache and nulls the keys while the arena still exists.
        Test::emptyKeyCache(cache);
        keyA = keyB = keyUnknown = GpgME::Key();
    }

    // "written" holds the fingerprints put into the group and "imported" the ones that reading
    // must give back. Rows with fprUnknown show that an unresolvable key is dropped while its
    // group and the other keys stay.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("imported");

        const QStringList both {fprA, fprB};
        QTest::newRow("two keys") << QStringLiteral("two") << QStringLiteral("Two keys") << both << both;
        QTest::newRow("one key") << QStringLiteral("one") << QStringLiteral("One key") << QStringList {fprB}
                                 << QStringList {fprB};
        QTest::newRow("no keys") << QStringLiteral("none") << QStringLiteral("No keys") << QStringList()
                                 << QStringList();
        QTest::newRow("unknown key dropped") << QStringLiteral("partly") << QStringLiteral("Partly known")
                                             << QStringList {fprA, fprUnknown} << QStringList {fprA};
        QTest::newRow("only unknown key")
            << QStringLiteral("unknown") << QStringLiteral("Unknown") << QStringList {fprUnknown} << QStringList();
        // A blank and a literal "%41" in the id must survive any percent-encoding of the section
        // name. The id must not come back decoded.
        QTest::newRow("blank and percent in id")
            << QStringLiteral("p q %41") << QStringLiteral("100% sure") << QStringList {fprA} << QStringList {fprA};
        QTest::newRow("braces and dashes") << QStringLiteral("{0f3c-77}") << QStringLiteral("Team") << both << both;
        QTest::newRow("non-ASCII") << QStringLiteral("grüße-€") << QStringLiteral("Grüße, \"Freunde\"") << both << both;
        // The id holds INI's separator, comment and bracket characters, and the name holds a
        // newline followed by a section header. Reading back must give one group with exactly this
        // id and name, so none of it may turn into a section.
        QTest::newRow("INI syntax") << QStringLiteral("a=b;c]#d[") << QStringLiteral("x=1\n[KeyGroup-evil]\nName=y")
                                    << QStringList {fprB} << QStringList {fprB};
        // A null name compares equal to an empty one, because QString equality does not tell null
        // from empty.
        QTest::newRow("empty name") << QStringLiteral("nameless") << QString() << QStringList {fprA}
                                    << QStringList {fprA};
    }

    void roundTrip()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QStringList, written);
        QFETCH(QStringList, imported);

        std::vector<GpgME::Key> keys;
        for (const QString &fpr : written) {
            // Any fingerprint other than A or B maps to keyUnknown.
            keys.push_back(fpr == QLatin1String(fprA) ? keyA : fpr == QLatin1String(fprB) ? keyB : keyUnknown);
        }
        const QString path = newPath(QStringLiteral("roundtrip"));
        QCOMPARE(writeKeyGroups(path, {group(id, name, keys)}), KeyGroupsWritten);

        // Reading a copy means no QSettings object in this process has written the file being
        // read.
        const std::vector<KeyGroup> groups = readKeyGroups(freshCopy(path));
        QCOMPARE(ids(groups), QStringList {id});
        QCOMPARE(groups[0].name(), name);
        QCOMPARE(fingerprints(groups[0]), imported);
        QCOMPARE(groups[0].source(), KeyGroup::ApplicationConfig);
        // Groups from readKeyGroups are always ApplicationConfig and immutable, whatever was
        // written.
        QVERIFY(groups[0].isImmutable());
    }

    void severalGroups()
    {
        const QString path = newPath(QStringLiteral("several"));
        // The default-constructed KeyGroup in the middle leaves no trace: only g1 and g2 read
        // back. A group with no keys still keeps its name.
        QCOMPARE(writeKeyGroups(path,
                     {group(QStringLiteral("g1"), QStringLiteral("With keys"), {keyA, keyB}), KeyGroup(),
                         group(QStringLiteral("g2"), QStringLiteral("Without keys"), {})}),
            KeyGroupsWritten);
        const std::vector<KeyGroup> groups = readKeyGroups(freshCopy(path));
        QCOMPARE(ids(groups), (QStringList {"g1", "g2"}));
        QCOMPARE(fingerprints(groups[0]), (QStringList {fprA, fprB}));
        QVERIFY(groups[1].keys().empty());
        QCOMPARE(groups[1].name(), QStringLiteral("Without keys"));
    }

    void handWritten_data()
    {
        // Each row is raw INI text, the ids expected in reading order, one expected key list per
        // group, and how many warnings the read must log.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expectedIds");
        QTest::addColumn<QList<QStringList>>("expectedKeys");
        QTest::addColumn<int>("warnings");

        const QByteArray a(fprA), b(fprB);
        // a and b are QByteArray, so the string literal is joined to them as bytes.
        QTest::newRow("single fingerprint") << "[KeyGroup-s]\nName=S\nKeys=" + a + "\n"
                                            << QStringList {"s"} << QList<QStringList> {{fprA}} << 0;
        QTest::newRow("list") << "[KeyGroup-l]\nName=L\nKeys=" + b + ", " + a + "\n"
                              << QStringList {"l"} << QList<QStringList> {{fprA, fprB}} << 0;
        QTest::newRow("empty keys") << QByteArray("[KeyGroup-e]\nName=E\nKeys=\n") << QStringList {"e"}
                                    << QList<QStringList> {{}} << 0;
        QTest::newRow("missing keys") << QByteArray("[KeyGroup-m]\nName=M\n") << QStringList {"m"}
                                      << QList<QStringList> {{}} << 0;
        // "@Invalid()" is the QSettings INI form of an invalid QVariant. It yields an empty key
        // list and no warning.
        QTest::newRow("invalid value") << QByteArray("[KeyGroup-i]\nName=I\nKeys=@Invalid()\n") << QStringList {"i"}
                                       << QList<QStringList> {{}} << 0;
        // Only "KeyGroup-ok" is read. "KeyGroup-" has an empty id and logs the one warning,
        // "Other" lacks the prefix, and "keygroup-x" is skipped because the prefix match is
        // case-sensitive.
        QTest::newRow("bare prefix, other section, wrong case")
            << "[KeyGroup-]\nName=Bare\nKeys=" + a + "\n[Other]\nName=O\n[keygroup-x]\nName=X\n[KeyGroup-ok]\nName=Ok\n"
            << QStringList {"ok"} << QList<QStringList> {{}} << 1;
        // QSettings percent-decodes section names, so "%20" comes back as a blank in the id.
        QTest::newRow("percent-encoded section name") << "[KeyGroup-p%20q]\nName=PQ\nKeys=" + a + "\n"
                                                      << QStringList {"p q"} << QList<QStringList> {{fprA}} << 0;
    }

    void handWritten()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expectedIds);
        QFETCH(QList<QStringList>, expectedKeys);
        QFETCH(int, warnings);

        const QString path = newPath(QStringLiteral("hand"));
        writeFile(path, content);
        // Capture starts after writeFile, so only what readKeyGroups logs is counted.
        Test::LogCapture capture({category});
        const std::vector<KeyGroup> groups = readKeyGroups(path);
        QCOMPARE(ids(groups), expectedIds);
        // Indexing groups[i] relies on the ids comparison above, which returns from the test on a
        // mismatch.
        for (qsizetype i = 0; i < expectedKeys.size(); ++i) {
            QCOMPARE(fingerprints(groups[i]), expectedKeys[i]);
        }
        int warningCount = 0;
        for (const Test::LogRecord &record : capture.records()) {
            // The bool adds 0 or 1.
            warningCount += record.type == QtWarningMsg;
        }
        QCOMPARE(warningCount, warnings);
        if (warnings) {
            QVERIFY(capture.contains(QStringLiteral("readKeyGroups Config group \"KeyGroup-\" has empty group id")));
        }
        // Sections without the prefix are skipped without any log line naming them.
        QVERIFY(!capture.contains(QStringLiteral("\"Other\"")));
    }

    // Names written by hand, as other tools write them.
    void handWrittenName_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << QByteArray("Name=Team") << QStringLiteral("Team");
        QTest::newRow("comma") << QByteArray("Name=Team, Ops") << QStringLiteral("Team, Ops");
        // QSettings reads an unquoted comma as a list separator. The unquoted row checks that the
        // name is still the whole text; the quoted row checks that the quotes are removed.
        QTest::newRow("quoted comma") << QByteArray("Name=\"Team, Ops\"") << QStringLiteral("Team, Ops");
    }

    void handWrittenName()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);

        const QString path = newPath(QStringLiteral("name"));
        writeFile(path, "[KeyGroup-n]\n" + line + "\nKeys=\n");
        const std::vector<KeyGroup> groups = readKeyGroups(path);
        // The unsigned literal matches the size type of std::vector for QCOMPARE.
        QCOMPARE(groups.size(), 1u);
        QCOMPARE(groups.front().name(), expected);
    }

    void existingFileKeepsOtherContent()
    {
        const QString path = newPath(QStringLiteral("existing"));
        // The file has a foreign section, a group that is not rewritten, and an extra entry in the
        // group that is rewritten.
        writeFile(path,
            "[Misc]\nsetting=kept\n\n[KeyGroup-old]\nName=Old\nKeys=" + QByteArray(fprA)
                + "\n\n[KeyGroup-upd]\nName=Before\nKeys=" + QByteArray(fprA) + "\nComment=stays\n");
        // Writing only "upd" must replace its Name and Keys and leave everything else, including
        // its Comment entry.
        QCOMPARE(
            writeKeyGroups(path, {group(QStringLiteral("upd"), QStringLiteral("After"), {keyB})}), KeyGroupsWritten);

        const QSettings settings(freshCopy(path), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("Misc/setting")).toString(), QStringLiteral("kept"));
        QCOMPARE(settings.value(QStringLiteral("KeyGroup-old/Name")).toString(), QStringLiteral("Old"));
        QCOMPARE(settings.value(QStringLiteral("KeyGroup-upd/Name")).toString(), QStringLiteral("After"));
        // A single key is stored as a plain value that reads back as the bare fingerprint.
        QCOMPARE(settings.value(QStringLiteral("KeyGroup-upd/Keys")).toString(), QString::fromLatin1(fprB));
        QCOMPARE(settings.value(QStringLiteral("KeyGroup-upd/Comment")).toString(), QStringLiteral("stays"));
    }

    void sameIdTwice()
    {
        const QString path = newPath(QStringLiteral("twice"));
        // Both groups share the id "d". The later one decides the stored content, and only one
        // group reads back.
        QCOMPARE(writeKeyGroups(path,
                     {group(QStringLiteral("d"), QStringLiteral("First"), {keyA}),
                         group(QStringLiteral("d"), QStringLiteral("Second"), {keyB})}),
            KeyGroupsWritten);
        const std::vector<KeyGroup> groups = readKeyGroups(freshCopy(path));
        QCOMPARE(ids(groups), QStringList {"d"});
        QCOMPARE(groups[0].name(), QStringLiteral("Second"));
        QCOMPARE(fingerprints(groups[0]), QStringList {fprB});
    }

    void fileNames()
    {
        Test::LogCapture capture({category});
        // An empty path is refused with KeyGroupsFileNameEmpty, and reading it returns nothing.
        // Neither call logs anything.
        QCOMPARE(writeKeyGroups(QString(), {group(QStringLiteral("x"), QStringLiteral("X"), {keyA})}),
            KeyGroupsFileNameEmpty);
        QVERIFY(readKeyGroups(QString()).empty());
        QCOMPARE(capture.records().size(), 0);

        const QString missing = newPath(QStringLiteral("missing"));
        // A path that does not exist gives an empty result and exactly one warning that names the
        // path.
        QVERIFY(readKeyGroups(missing).empty());
        QCOMPARE(capture.records().size(), 1);
        QCOMPARE(capture.records()[0].type, QtWarningMsg);
        QCOMPARE(capture.records()[0].message, QStringLiteral("readKeyGroups File \"%1\" does not exist").arg(missing));
    }

    void unwritableTarget()
    {
        // A regular file in place of the folder: not writable, whoever runs the test.
        const QString notAFolder = newPath(QStringLiteral("file"));
        // The file now stands where the folder would have to be, so no file can be created beneath
        // it.
        writeFile(notAFolder, "x");
        Test::LogCapture capture({category});
        QCOMPARE(writeKeyGroups(notAFolder + QStringLiteral("/groups.ini"),
                     {group(QStringLiteral("x"), QStringLiteral("X"), {keyA})}),
            KeyGroupsWriteFailed);
        // The warning carries the QSettings status that the write ended with.
        QVERIFY(capture.contains(QStringLiteral("writeKeyGroups groupsConfig.status(): QSettings::AccessError")));
    }

    // QSettings reads "/" as nesting: such a group would come back under another id (or not at
    // all), so it is refused and the result says so; the other groups are written. A backslash
    // is only escaped in the section name and comes back as it was.
    void slashInId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("storable");
        QTest::newRow("slash") << QStringLiteral("team/a") << false;
        QTest::newRow("slash at the end") << QStringLiteral("team/") << false;
        QTest::newRow("backslash") << QStringLiteral("team\\a") << true;
        QTest::newRow("backslash at the end") << QStringLiteral("team\\") << true;
    }

    void slashInId()
    {
        QFETCH(QString, id);
        QFETCH(bool, storable);
        const QString path = newPath(QStringLiteral("slash"));
        Test::LogCapture capture({category});
        // The refused slash id makes the whole call return KeyGroupsWriteFailed, yet "plain" is
        // still written.
        QCOMPARE(writeKeyGroups(path,
                     {group(id, QStringLiteral("Nested"), {keyA}),
                         group(QStringLiteral("plain"), QStringLiteral("Plain"), {keyB})}),
            storable ? KeyGroupsWritten : KeyGroupsWriteFailed);
        QCOMPARE(capture.contains(QStringLiteral(
                     "writeGroup Error: group id contains \"/\", which would nest the section, not writing")),
            !storable);
        const std::vector<KeyGroup> read = readKeyGroups(freshCopy(path));
        // Groups with a backslash id are expected after "plain" on reading, although they were
        // written before it.
        const QStringList expected = storable ? QStringList {QStringLiteral("plain"), id} : QStringList {"plain"};
        QCOMPARE(ids(read), expected);
        if (storable) {
            QCOMPARE(findGroup(read, id)->name(), QStringLiteral("Nested"));
            QCOMPARE(fingerprints(*findGroup(read, id)), QStringList {QString::fromLatin1(fprA)});
        }
    }

    // Ids and names of an exchange file come from outside: stored in the application's
    // configuration they must stay data and never become groups, entries or lock markers there.
    void hostileFileIntoConfiguration()
    {
        const QString exchange = newPath(QStringLiteral("hostile"));
        // The first section name percent-encodes "]", newlines and "[", so its decoded id holds a
        // fake section header. Its quoted name holds "\n" escapes. The name of y holds backslashes
        // and config markers such as [$i] and $e, and the id of z holds [$i].
        writeFile(exchange,
            "[KeyGroup-x%5D%0A%5BGroup-injected%5D%0AName=pwned]\n"
            "Name=\"evil\\n[Group-injected2]\\nKeys="
                + QByteArray(fprB)
                + "\\n\"\n"
                  "Keys="
                + QByteArray(fprA)
                + "\n"
                  "[KeyGroup-y]\n"
                  "Name=\" padded \\\\ back\\\\slash [$i] $e \"\n"
                  "Keys="
                + QByteArray(fprA)
                + "\n"
                  "[KeyGroup-z%5B$i%5D]\n"
                  "Name=\"Keys[$i]=locked\"\n");
        const std::vector<KeyGroup> imported = readKeyGroups(exchange);
        // z has no Keys entry but is still one of the three groups.
        QCOMPARE(imported.size(), 3u);
        const QString hostileId = QStringLiteral("x]\n[Group-injected]\nName=pwned");
        const KeyGroup *x = findGroup(imported, hostileId);
        QVERIFY(x);
        // QSettings turns "\n" inside a quoted value into a real newline, so the name spans
        // several lines.
        QCOMPARE(x->name(), QStringLiteral("evil\n[Group-injected2]\nKeys=%1\n").arg(QLatin1String(fprB)));

        const QString configName = QStringLiteral("hostilegroupsrc");
        {
            // The config object is scoped so that it is gone before the file is read.
            KeyGroupConfig config(configName);
            config.writeGroups(imported);
        }

        // A fresh object reads the file from disk.
        const TvConfig file(
            qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1Char('/') + configName, TvConfig::SimpleConfig);
        // Every group must appear as exactly one "Group-"+id section. Both lists are sorted, so
        // the order of groupList does not matter.
        QStringList expectedGroups;
        for (const KeyGroup &g : imported) {
            expectedGroups.push_back(QStringLiteral("Group-") + g.id());
        }
        QStringList actualGroups = file.groupList();
        actualGroups.sort();
        expectedGroups.sort();
        QCOMPARE(actualGroups, expectedGroups);
        for (const KeyGroup &g : imported) {
            const TvConfigGroup configGroup = file.group(QStringLiteral("Group-") + g.id());
            // Exactly the two entries, in this order: nothing from a name or id became an extra
            // entry.
            QCOMPARE(configGroup.keyList(), (QStringList {"Name", "Keys"}));
            // None of the marker text became an immutability flag, on the group or on its entries.
            QVERIFY(!configGroup.isImmutable());
            QVERIFY(!configGroup.isEntryImmutable("Name"));
            QVERIFY(!configGroup.isEntryImmutable("Keys"));
            QCOMPARE(configGroup.readEntry("Name", QString()), g.name());
            QCOMPARE(configGroup.readEntry("Keys", QStringList()), fingerprints(g));
        }

        // Unlike readKeyGroups, groups read back from the application configuration are not
        // immutable.
        const std::vector<KeyGroup> reread = KeyGroupConfig(configName).readGroups();
        QCOMPARE(reread.size(), imported.size());
        for (const KeyGroup &g : imported) {
            const KeyGroup *back = findGroup(reread, g.id());
            QVERIFY2(back, qPrintable(g.id()));
            QCOMPARE(back->name(), g.name());
            QCOMPARE(fingerprints(*back), fingerprints(g));
            QVERIFY(!back->isImmutable());
        }
    }
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(KeyGroupFileTest)
#include "tst_keygroupfile.moc"
