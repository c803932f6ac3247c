/*
 * Tests how key groups are read, written and removed in a configuration file. The user copy of the
 * file lies under XDG_CONFIG_HOME, and the system copy under the first XDG_CONFIG_DIRS entry,
 * whose locks override the user file. Groups live in sections named Group- followed by their id.
 * The key cache is filled with keyA and keyB only, so a fingerprint it lacks stays in the file but
 * is missing from the groups that readGroups and writeGroup return. Every test writes a fresh file
 * named by uniqueName and captures the library's log category to check messages. The order of
 * calls within a test matters, since each one reads or changes the same file.
 */
#include <Vemo/keycache/keygroupconfig.h>

#include "support/cachedkeys.h"
#include "support/keybuilder.h"
#include "support/logcapture.h"
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/platform/tvconfig.h>
#include <Vemo/platform/tvconfiggroup.h>

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Vemo;

namespace {

// Both fingerprints are put in the key cache by initTestCase.
const char fprA[] = "AAAA000000000000000000000000000000000001";
const char fprB[] = "BBBB000000000000000000000000000000000002";
// Never in the key cache.
const char fprUnknown[] = "CCCC000000000000000000000000000000000003";

// The logging category whose messages LogCapture collects in the tests below.
const QString category = QStringLiteral("org.travo.nimbe.libvemo");

QString userFile(const QString &name)
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1Char('/') + name;
}

QString systemFile(const QString &name)
{
    // The system file lives in the first directory of the colon-separated XDG_CONFIG_DIRS. split
    // always yields at least one entry, so first() has something to return.
    return qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':')).first() + QLatin1Char('/') + name;
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Creates any missing parent directories, so a test can write into a configuration folder that
    // does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncate replaces whatever an earlier write left in the file. A failed open fails the test,
    // but the calling test keeps running.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing or unreadable file gives an empty array, so contains checks on it fail.
        return {};
    }
    return file.readAll();
}

QStringList fingerprints(const KeyGroup &group)
{
    QStringList result;
    for (const GpgME::Key &key : group.keys()) {
        // The keys come out in the group's fingerprint order, so the expected lists are given
        // sorted.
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

// Every test uses its own file, so that no configuration object outlives its test.
QString uniqueName()
{
    static int counter = 0;
    // Produces keygroupstest1rc, keygroupstest2rc and so on, so no two tests share a file.
    return QStringLiteral("keygroupstest%1rc").arg(++counter);
}

} // namespace

class KeyGroupConfigTest : public QObject
{
    Q_OBJECT

private:
    Test::KeyArena arena;
    GpgME::Key keyA, keyB, keyUnknown;
    std::shared_ptr<KeyCache> cache;

private Q_SLOTS:
    void initTestCase()
    {
        const auto make = [this](const char *fpr) {
            auto b = arena.key();
            b.fingerprint(fpr);
            b.userID("someone");
            return b.key();
        };
        keyA = make(fprA);
        keyB = make(fprB);
        keyUnknown = make(fprUnknown);
        // keyUnknown is deliberately left out of the cache.
        cache = Test::fillKeyCache({keyA, keyB});
    }

    void cleanupTestCase()
    {
        Test::emptyKeyCache(cache);
        keyA = keyB = keyUnknown = GpgME::Key();
    }

    void readGroups()
    {
        const QString name = uniqueName();
        // The file holds Group-a, Group- with an empty id, Other, Group-b, and group-c written in
        // lower case.
        writeFile(userFile(name),
            QByteArrayLiteral("[Group-a]\nName=First\nKeys=") + fprA + ',' + fprUnknown
                + "\n\n[Group-]\nName=Bare prefix\n\n[Other]\nName=Not a group\n\n[Group-b]\nName=Second\nKeys=" + fprB
                + ',' + fprA + "\n\n[group-c]\nName=Wrong case\n");

        Test::LogCapture capture({category});
        const std::vector<KeyGroup> groups = KeyGroupConfig(name).readGroups();
        // Group- is logged and skipped, while Other and group-c lack the exact Group- prefix, so
        // only a and b remain, in file order.
        QCOMPARE(ids(groups), (QStringList {"a", "b"}));
        QCOMPARE(groups[0].name(), QStringLiteral("First"));
        // fprUnknown is listed in the file but missing from the group, because the cache does not
        // know it.
        QCOMPARE(fingerprints(groups[0]), QStringList {fprA});
        QCOMPARE(groups[1].name(), QStringLiteral("Second"));
        // The file lists B before A, but the group's keys come back sorted by fingerprint.
        QCOMPARE(fingerprints(groups[1]), (QStringList {fprA, fprB}));
        for (const KeyGroup &group : groups) {
            // Groups read from this file always come back from the application configuration and,
            // with no lock present, mutable.
            QCOMPARE(group.source(), KeyGroup::ApplicationConfig);
            QVERIFY(!group.isImmutable());
        }
        // The empty id produces exactly one warning, and that warning names the section.
        QCOMPARE(capture.count(QStringLiteral("has empty group id")), 1);
        QVERIFY(capture.contains(QStringLiteral("Config group \"Group-\" has empty group id")));
        QVERIFY(capture.contains(QStringLiteral("readGroups Reading groups")));
    }

    void missingEntries()
    {
        const QString name = uniqueName();
        writeFile(userFile(name), QByteArrayLiteral("[Group-x]\nOther=1\n"));
        // A group section without Name or Keys entries still yields a group with that id, with an
        // empty name and no keys.
        const std::vector<KeyGroup> groups = KeyGroupConfig(name).readGroups();
        QCOMPARE(ids(groups), QStringList {"x"});
        QVERIFY(groups[0].name().isEmpty());
        QVERIFY(groups[0].keys().empty());
    }

    void immutability_data()
    {
        QTest::addColumn<QByteArray>("systemContent");
        QTest::addColumn<QByteArray>("userContent");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<bool>("immutable");

        // Used as the user content in most rows: a group g named User name that holds key A.
        const QByteArray userGroup = QByteArrayLiteral("[Group-g]\nName=User name\nKeys=") + fprA + '\n';
        QTest::newRow("no marker") << QByteArray() << userGroup << QStringLiteral("User name") << false;
        QTest::newRow("system file without marker")
            << QByteArrayLiteral("[Group-g]\nName=System name\n") << userGroup << QStringLiteral("User name") << false;
        // A lock on the whole group in the system file makes the system value win over the user
        // file and makes the group immutable.
        QTest::newRow("group locked in system file") << QByteArrayLiteral("[Group-g][$i]\nName=System name\n")
                                                     << userGroup << QStringLiteral("System name") << true;
        QTest::newRow("name locked in system file") << QByteArrayLiteral("[Group-g]\nName[$i]=System name\n")
                                                    << userGroup << QStringLiteral("System name") << true;
        // A lock in the user file makes the group immutable but keeps the user's values, since no
        // system file exists here.
        QTest::newRow("keys locked in user file")
            << QByteArray() << QByteArrayLiteral("[Group-g]\nName=User name\nKeys[$i]=") + fprA + '\n'
            << QStringLiteral("User name") << true;
        QTest::newRow("group locked in user file")
            << QByteArray() << QByteArrayLiteral("[Group-g][$i]\nName=User name\n") << QStringLiteral("User name")
            << true;
    }

    void immutability()
    {
        QFETCH(QByteArray, systemContent);
        QFETCH(QByteArray, userContent);
        QFETCH(QString, expectedName);
        QFETCH(bool, immutable);

        const QString name = uniqueName();
        // An empty systemContent means no system file is written at all, rather than an empty one.
        if (!systemContent.isEmpty()) {
            writeFile(systemFile(name), systemContent);
        }
        writeFile(userFile(name), userContent);

        const std::vector<KeyGroup> groups = KeyGroupConfig(name).readGroups();
        QCOMPARE(ids(groups), QStringList {"g"});
        QCOMPARE(groups[0].name(), expectedName);
        QCOMPARE(groups[0].isImmutable(), immutable);
    }

    void writeGroup()
    {
        const QString name = uniqueName();
        // Starts from a file with an extra entry in the group and an unrelated section, both of
        // which the write must leave alone.
        writeFile(userFile(name), QByteArrayLiteral("[Group-w]\nName=Old\nExtra=kept\n\n[Unrelated]\nx=1\n"));
        KeyGroupConfig config(name);

        Test::LogCapture capture({category});
        // The group offered says GnuPGConfig and lists B, A and the unknown key in that order.
        const KeyGroup written = config.writeGroup(
            KeyGroup(QStringLiteral("w"), QStringLiteral("New name"), {keyB, keyA, keyUnknown}, KeyGroup::GnuPGConfig));
        QVERIFY(capture.contains(QStringLiteral("writeGroup Writing config group \"Group-w\"")));

        // What the file holds, as the cache knows it.
        QCOMPARE(written.id(), QStringLiteral("w"));
        QCOMPARE(written.name(), QStringLiteral("New name"));
        // The returned group is read back from the file: its source becomes ApplicationConfig, and
        // it holds only the cached keys, sorted.
        QCOMPARE(written.source(), KeyGroup::ApplicationConfig);
        QVERIFY(!written.isImmutable());
        QCOMPARE(fingerprints(written), (QStringList {fprA, fprB}));

        TvConfig file(userFile(name), TvConfig::SimpleConfig);
        const TvConfigGroup group = file.group(QStringLiteral("Group-w"));
        QCOMPARE(group.readEntry("Name", QString()), QStringLiteral("New name"));
        // The file keeps every fingerprint, the unknown one included, in the group's fingerprint
        // order.
        QCOMPARE(group.readEntry("Keys", QStringList()), (QStringList {fprA, fprB, fprUnknown}));
        QCOMPARE(group.readEntry("Extra", QString()), QStringLiteral("kept"));
        QCOMPARE(file.group(QStringLiteral("Unrelated")).readEntry("x", QString()), QStringLiteral("1"));
    }

    void writeGroupWithoutKeys()
    {
        const QString name = uniqueName();
        KeyGroupConfig config(name);
        const KeyGroup written = config.writeGroup(
            KeyGroup(QStringLiteral("e"), QStringLiteral("Empty"), {}, KeyGroup::ApplicationConfig));
        QCOMPARE(written.id(), QStringLiteral("e"));
        QVERIFY(written.keys().empty());
        // A group without keys is written with an empty Keys entry rather than without one.
        QVERIFY(readFile(userFile(name)).contains("\nKeys=\n"));

        const KeyGroup unknownOnly = config.writeGroup(
            KeyGroup(QStringLiteral("u"), QStringLiteral("Unknown"), {keyUnknown}, KeyGroup::ApplicationConfig));
        // A group holding only uncached keys comes back empty, though its fingerprint is written
        // to the file.
        QVERIFY(unknownOnly.keys().empty());
        QVERIFY(readFile(userFile(name)).contains(fprUnknown));

        QCOMPARE(ids(config.readGroups()), (QStringList {"e", "u"}));
    }

    // The file's lock wins over the write, and the returned group says so.
    void writeLockedGroup()
    {
        const QString name = uniqueName();
        // The system file locks group l. The user file does not exist yet.
        writeFile(systemFile(name), QByteArrayLiteral("[Group-l][$i]\nName=Locked\nKeys=") + fprA + '\n');
        KeyGroupConfig config(name);
        const KeyGroup written = config.writeGroup(
            KeyGroup(QStringLiteral("l"), QStringLiteral("Changed"), {keyB}, KeyGroup::ApplicationConfig));
        // The write does not change the locked values: the returned group shows the system name
        // and keys and is immutable, and reading again agrees.
        QCOMPARE(written.name(), QStringLiteral("Locked"));
        QCOMPARE(fingerprints(written), QStringList {fprA});
        QVERIFY(written.isImmutable());
        QCOMPARE(config.readGroups().at(0).name(), QStringLiteral("Locked"));
    }

    void writeGroups()
    {
        const QString name = uniqueName();
        KeyGroupConfig config(name);
        // The null group in the middle is skipped. The other two are written in the order given.
        config.writeGroups({KeyGroup(QStringLiteral("1"), QStringLiteral("One"), {keyA}, KeyGroup::ApplicationConfig),
            KeyGroup(), KeyGroup(QStringLiteral("2"), QStringLiteral("Two"), {keyB}, KeyGroup::ApplicationConfig)});
        const std::vector<KeyGroup> groups = config.readGroups();
        QCOMPARE(ids(groups), (QStringList {"1", "2"}));
        QCOMPARE(groups[1].name(), QStringLiteral("Two"));
    }

    void nullGroup()
    {
        KeyGroupConfig config(uniqueName());
        Test::LogCapture capture({category});
        // A null group is refused by both calls: writeGroup returns a null group, removeGroup
        // returns false, and each logs an error.
        QVERIFY(config.writeGroup(KeyGroup()).isNull());
        QVERIFY(!config.removeGroup(KeyGroup()));
        QVERIFY(capture.contains(QStringLiteral("writeGroup Error: group is null")));
        QVERIFY(capture.contains(QStringLiteral("removeGroup Error: group is null")));
    }

    void removeGroup()
    {
        const QString name = uniqueName();
        writeFile(userFile(name), QByteArrayLiteral("[Group-r]\nName=Remove me\n\n[Group-s]\nName=Stay\n"));
        KeyGroupConfig config(name);
        const KeyGroup r(QStringLiteral("r"), QString(), {}, KeyGroup::ApplicationConfig);

        Test::LogCapture capture({category});
        // Removing an existing group logs the section name and deletes the whole section from the
        // file.
        QVERIFY(config.removeGroup(r));
        QVERIFY(capture.contains(QStringLiteral("removeGroup Removing config group \"Group-r\"")));
        QCOMPARE(ids(config.readGroups()), QStringList {"s"});
        QVERIFY(!readFile(userFile(name)).contains("Group-r"));

        // Not in the file (any more): still true.
        QVERIFY(config.removeGroup(r));
        // Removing a group that is not in the file returns true and leaves the other groups
        // untouched.
        QVERIFY(config.removeGroup(KeyGroup(QStringLiteral("never"), QString(), {}, KeyGroup::ApplicationConfig)));
        QCOMPARE(ids(config.readGroups()), QStringList {"s"});
    }

    void emptyFileName()
    {
        Test::LogCapture capture({category});
        // Constructing with an empty name logs exactly one warning, checked before the capture is
        // cleared.
        KeyGroupConfig config {QString()};
        const QList<Test::LogRecord> atConstruction = capture.records();
        QCOMPARE(atConstruction.size(), 1);
        QCOMPARE(atConstruction[0].type, QtWarningMsg);
        QCOMPARE(atConstruction[0].message, QStringLiteral("Private Warning: name of configuration file is empty"));
        capture.clear();

        // Every operation on this object fails, and each one logs at debug level only.
        QVERIFY(config.readGroups().empty());
        QVERIFY(
            config.writeGroup(KeyGroup(QStringLiteral("x"), QStringLiteral("X"), {keyA}, KeyGroup::ApplicationConfig))
                .isNull());
        QVERIFY(!config.removeGroup(KeyGroup(QStringLiteral("x"), QString(), {}, KeyGroup::ApplicationConfig)));
        for (const Test::LogRecord &record : capture.records()) {
            QCOMPARE(record.type, QtDebugMsg);
        }
    }

    void absoluteFileName()
    {
        // An absolute path is used as given instead of being placed under XDG_CONFIG_HOME.
        const QString path = qEnvironmentVariable("VEMO_TEST_TMP") + QStringLiteral("/elsewhere/groupsrc");
        KeyGroupConfig config(path);
        config.writeGroup(KeyGroup(QStringLiteral("abs"), QStringLiteral("Abs"), {keyA}, KeyGroup::ApplicationConfig));
        // The file at that path holds the group's section, and reading through the same object
        // returns the group again.
        QVERIFY(readFile(path).contains("[Group-abs]"));
        QCOMPARE(ids(config.readGroups()), QStringList {"abs"});
    }
};

QTEST_GUILESS_MAIN(KeyGroupConfigTest)
#include "tst_keygroupconfig.moc"
