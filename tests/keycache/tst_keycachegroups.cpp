// The cache's key groups with hand-made keys: the engine's "group" option through a fake crypto
// configuration, the look-ups, and the edits that go through an application group configuration.

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keygroupconfig.h>

#include "support/cachedkeys.h"
#include "support/fakecryptoconfig.h"
#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>

#include "support/keybuilder.h"
#include "support/logcapture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gpgme++/key.h>

using namespace Vemo;
using Vemo::Test::KeyArena;
namespace Seams = QGpgME::Testing;

namespace {

// The logging category whose messages the captures below filter for and count.
const QString logCategory = QStringLiteral("org.travo.nimbe.libvemo");

// describe keeps the first four characters of each fingerprint, so AAAA to DDDD stand for P, Q, R
// and X in expected strings.
const char fprP[] = "AAAA000000000000000000000000000000000001";
const char fprQ[] = "BBBB000000000000000000000000000000000002";
const char fprR[] = "CCCC000000000000000000000000000000000003";
const char fprX[] = "DDDD000000000000000000000000000000000004";

// Fingerprints in the order the group's key container yields them. The expectations show that
// order is by fingerprint without repeats, for example {keyQ, keyP} comes out as AAAA,BBBB.
QStringList fingerprints(const KeyGroup::Keys &keys)
{
    QStringList result;
    for (const auto &key : keys) {
        result << QString::fromLatin1(key.primaryFingerprint());
    }
    return result;
}

// Copies the vector into KeyGroup::Keys so both overloads go through one loop. The result is
// therefore in that container's order, not the vector's.
QStringList fingerprints(const std::vector<GpgME::Key> &keys)
{
    return fingerprints(KeyGroup::Keys(keys.begin(), keys.end()));
}

// "name{fpr,fpr}" per group, in list order.
QStringList describe(const std::vector<KeyGroup> &groups)
{
    QStringList result;
    for (const auto &group : groups) {
        QStringList fprs = fingerprints(group.keys());
        for (QString &fpr : fprs) {
            fpr = fpr.left(4);
        }
        result << QStringLiteral("%1{%2}").arg(group.name(), fprs.join(QLatin1Char(',')));
    }
    return result;
}

// The path under XDG_CONFIG_HOME where a KeyGroupConfig with this name keeps its file. Tests use
// it to check that no file was written and to delete one that was.
QString configPath(const QString &name)
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1Char('/') + name;
}

} // namespace

class KeyCacheGroupsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<KeyArena> arena;
    std::unique_ptr<Seams::FakeCryptoConfig> config;
    std::shared_ptr<KeyCache> cache;
    GpgME::Key keyP; // OpenPGP, sign only
    GpgME::Key keyQ; // OpenPGP, sign and encrypt
    GpgME::Key keyR; // OpenPGP, sign and encrypt
    GpgME::Key keyX; // CMS, sign and encrypt

    // Builds a public key with one subkey of the given capabilities. 'e' is what lets a key count
    // for encryption in findGroup, 's' for signing.
    GpgME::Key makeKey(const char *fpr, GpgME::Protocol protocol, const char *capabilities)
    {
        auto b = arena->key();
        b.fingerprint(fpr).protocol(protocol);
        b.subkey().capabilities(capabilities);
        return b.key();
    }

    // Each call replaces the previous fake with a new one that holds only the gpg "group" entry
    // with these values. The override makes the cache read groups from it instead of from the
    // engine.
    void setGroupOption(const QStringList &values)
    {
        config = std::make_unique<Seams::FakeCryptoConfig>();
        config->addEntry(QStringLiteral("gpg"), QStringLiteral("Configuration"), QStringLiteral("group"),
            QGpgME::CryptoConfigEntry::ArgType_String, true, values);
        Seams::setCryptoConfigOverride(config.get());
    }

private Q_SLOTS:
    void initTestCase() { GpgME::initializeLibrary(); }

    void init()
    {
        arena = std::make_unique<KeyArena>();
        keyP = makeKey(fprP, GpgME::OpenPGP, "cs");
        keyQ = makeKey(fprQ, GpgME::OpenPGP, "cse");
        keyR = makeKey(fprR, GpgME::OpenPGP, "cse");
        keyX = makeKey(fprX, GpgME::CMS, "se");
        // The cache comes back already holding the four keys. Enabling groups on it therefore
        // reads them at once, unlike on a cache that was never listed.
        cache = Test::fillKeyCache({keyP, keyQ, keyR, keyX});
    }

    void cleanup()
    {
        // Every key handle must be gone before the arena frees the records.
        cache->setGroups({});
        // After the handles held by the cache and these members are gone, the seams are reset, so
        // the next test starts with the real crypto configuration and no disabled flag.
        Test::emptyKeyCache(cache);
        keyP = keyQ = keyR = keyX = GpgME::Key();
        Seams::resetAll();
        config.reset();
        QCOMPARE(arena->referencedKeys(), 0);
        arena.reset();
    }

    // Each value is one "name=fingerprints" line. Lines with the same name merge into one group,
    // and groups come out in name order.
    void engineGroups_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("invalidLines");

        const QString p = QString::fromLatin1(fprP);
        const QString q = QString::fromLatin1(fprQ);
        const QString r = QString::fromLatin1(fprR);
        // "bad" has no equals sign and counts as one invalid line, while the two F lines merge: W
        // comes after F although it was given first.
        QTest::newRow("several lines for one name, in name order")
            << QStringList {QStringLiteral("W=") + r, QStringLiteral("F=") + p, QStringLiteral("bad"),
                   QStringLiteral("F=") + q}
            << QStringList {QStringLiteral("F{AAAA,BBBB}"), QStringLiteral("W{CCCC}")} << 1;
        // Blanks and tabs around the name and the sign are trimmed, and members may be separated
        // by several blanks. The second line adds R to the same "friends" group.
        QTest::newRow("blanks around the equals sign and several members")
            << QStringList {QStringLiteral("friends = %1  %2").arg(p, q), QStringLiteral(" friends\t=") + r}
            << QStringList {QStringLiteral("friends{AAAA,BBBB,CCCC}")} << 0;
        // Two equals signs make the whole line invalid, so no group named X is made.
        QTest::newRow("two equals signs") << QStringList {QStringLiteral("X=Y=") + p} << QStringList {} << 1;
        // A name with nothing after the sign still makes a group, with no keys.
        QTest::newRow("ends in the equals sign")
            << QStringList {QStringLiteral("E=")} << QStringList {QStringLiteral("E{}")} << 0;
        // A fingerprint the cache does not hold is dropped but the group is kept, empty.
        QTest::newRow("unknown fingerprint")
            << QStringList {QStringLiteral("U=0123456789012345678901234567890123456789")}
            << QStringList {QStringLiteral("U{}")} << 0;
        // A name that is blank after trimming makes the line invalid.
        QTest::newRow("no name") << QStringList {QStringLiteral(" = ") + p} << QStringList {} << 1;
    }

    void engineGroups()
    {
        QFETCH(QStringList, values);
        QFETCH(QStringList, expected);
        QFETCH(int, invalidLines);

        setGroupOption(values);
        Test::LogCapture capture({logCategory});
        QSignalSpy changed(cache.get(), &KeyCache::keysMayHaveChanged);
        // With the cache already listed, enabling reads the engine option right away, so the
        // groups are there without waiting for a refresh.
        cache->setGroupsEnabled(true);

        const std::vector<KeyGroup> groups = cache->groups();
        QCOMPARE(describe(groups), expected);
        for (const auto &group : groups) {
            QCOMPARE(group.source(), KeyGroup::GnuPGConfig);
            // Engine groups use their name as id and cannot be edited.
            QCOMPARE(group.id(), group.name());
            QVERIFY(group.isImmutable());
        }
        QCOMPARE(capture.count(QStringLiteral("Ignoring invalid group config:")), invalidLines);
        // Without a group configuration the engine's groups stay, with a warning.
        QCOMPARE(capture.count(QStringLiteral("readGroupsFromGroupsConfig group config not set")), 1);
        // Reading engine groups on enabling emits no keysMayHaveChanged.
        QCOMPARE(changed.count(), 0);
    }

    void enablingAndDisabling()
    {
        setGroupOption({QStringLiteral("F=") + QString::fromLatin1(fprP)});
        cache->setGroupsEnabled(true);
        QCOMPARE(describe(cache->groups()), QStringList {QStringLiteral("F{AAAA}")});

        QSignalSpy changed(cache.get(), &KeyCache::keysMayHaveChanged);
        QSignalSpy removed(cache.get(), &KeyCache::groupRemoved);
        // Disabling empties the list silently: neither keysMayHaveChanged nor groupRemoved is
        // emitted.
        cache->setGroupsEnabled(false);
        QVERIFY(cache->groups().empty());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(removed.count(), 0);
    }

    void enablingBeforeTheFirstListingReadsNothing()
    {
        // Dropping the test's reference and asking again gives an instance that is not
        // initialized, as the next check confirms. Cleanup then works on this new instance.
        cache.reset();
        cache = KeyCache::mutableInstance();
        QVERIFY(!cache->initialized());
        setGroupOption({QStringLiteral("F=") + QString::fromLatin1(fprP)});
        // On a cache that was never listed, enabling reads no groups and starts no refresh.
        cache->setGroupsEnabled(true);
        QVERIFY(cache->group(QStringLiteral("F")).isNull());
        QVERIFY(!Testing::KeyCacheIndexes(*cache).refreshRunning());
        // setKeys is no listing: the groups come with the next refresh, or on switching again.
        cache->setKeys({keyP});
        QVERIFY(cache->group(QStringLiteral("F")).isNull());
        cache->setGroupsEnabled(true);
        QCOMPARE(describe(cache->groups()), QStringList {QStringLiteral("F{AAAA}")});
    }

    // Without a group configuration every re-read (each listing, each switching on) falls back to
    // the engine's groups; saying so once is enough, until a configuration was set again.
    void missingGroupConfigurationIsReportedOnce()
    {
        setGroupOption({QStringLiteral("F=") + QString::fromLatin1(fprP)});
        Test::LogCapture capture({logCategory});
        // Each report as "level category: text".
        const auto reports = [&capture] {
            QStringList lines;
            for (const Test::LogRecord &record : capture.records()) {
                if (record.message.contains(QLatin1String("group config not set"))) {
                    lines << QStringLiteral("%1 %2: %3")
                                 .arg(record.type == QtWarningMsg ? QStringLiteral("warning") : QStringLiteral("other"),
                                     record.category, record.message);
                }
            }
            return lines;
        };
        const QString once = QStringLiteral("warning ") + logCategory
            + QStringLiteral(": readGroupsFromGroupsConfig group config not set");
        // Three re-reads without a configuration, but a single warning is expected for all of
        // them.
        for (int reRead = 0; reRead < 3; ++reRead) {
            cache->setGroupsEnabled(true);
            QCOMPARE(describe(cache->groups()), QStringList {QStringLiteral("F{AAAA}")});
        }
        QCOMPARE(reports(), QStringList {once});

        const QString file = QStringLiteral("vemo-test-reported-groups");
        // With a configuration set, the groups come from its file, which is empty, so the engine
        // group F is gone and nothing new is reported.
        cache->setGroupConfig(std::make_shared<KeyGroupConfig>(file));
        cache->setGroupsEnabled(true);
        QVERIFY(cache->groups().empty());
        QCOMPARE(reports(), QStringList {once});
        // Clearing the configuration lets the warning come again. Of the next two re-reads only
        // the first reports, and both fall back to F.
        cache->setGroupConfig(nullptr);
        cache->setGroupsEnabled(true);
        cache->setGroupsEnabled(true);
        QCOMPARE(describe(cache->groups()), QStringList {QStringLiteral("F{AAAA}")});
        QCOMPARE(reports(), (QStringList {once, once}));
        // Deletes the configuration file in case the re-read created it.
        QFile::remove(configPath(file));
    }

    // Clearing a group configuration that was never set sets none: the missing one was reported
    // already and is not reported again.
    void clearingNoConfigurationReportsNothingNew()
    {
        setGroupOption({QStringLiteral("F=") + QString::fromLatin1(fprP)});
        Test::LogCapture capture({logCategory});
        for (int reRead = 0; reRead < 3; ++reRead) {
            cache->setGroupConfig(nullptr);
            cache->setGroupsEnabled(true);
            QCOMPARE(describe(cache->groups()), QStringList {QStringLiteral("F{AAAA}")});
        }
        // Clearing and re-reading three times without ever setting a configuration still gives a
        // single report.
        QCOMPARE(capture.count(QStringLiteral("group config not set")), 1);
    }

    void noCryptoConfig()
    {
        // With no crypto configuration at all there is no group option to read, so enabling gives
        // no groups. Seams::resetAll in cleanup lifts this.
        Seams::setCryptoConfigDisabled(true);
        cache->setGroupsEnabled(true);
        QVERIFY(cache->groups().empty());
    }

    // Two groups are named G: an engine group of keyP, which signs but cannot encrypt, and an
    // application group of keyQ and keyR, which do both. H holds only the CMS key and never
    // matches by name.
    void findGroup_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("usage");
        QTest::addColumn<int>("expectedSource"); // -1: none fits

        QTest::newRow("any usage: first in list order")
            << int(GpgME::UnknownProtocol) << int(KeyCache::AnyUsage) << int(KeyGroup::GnuPGConfig);
        QTest::newRow("sign: both fit, first wins")
            << int(GpgME::OpenPGP) << int(KeyCache::SignUsage) << int(KeyGroup::GnuPGConfig);
        QTest::newRow("encrypt: only the second fits")
            << int(GpgME::OpenPGP) << int(KeyCache::EncryptUsage) << int(KeyGroup::ApplicationConfig);
        // No key here has authentication capability, so neither G fits.
        QTest::newRow("authenticate: none fits")
            << int(GpgME::UnknownProtocol) << int(KeyCache::AuthenticationUsage) << -1;
        // Both G groups hold only OpenPGP keys, so asking for CMS finds none.
        QTest::newRow("CMS: none fits") << int(GpgME::CMS) << int(KeyCache::AnyUsage) << -1;
        // Values outside 0 to 4 are invalid. Each of these rows yields a null group and one log
        // line for each group named G.
        QTest::newRow("invalid usage -1") << int(GpgME::UnknownProtocol) << -1 << -1;
        QTest::newRow("invalid usage 5") << int(GpgME::UnknownProtocol) << 5 << -1;
        QTest::newRow("invalid usage 7") << int(GpgME::UnknownProtocol) << 7 << -1;
        QTest::newRow("invalid usage 8") << int(GpgME::UnknownProtocol) << 8 << -1;
    }

    void findGroup()
    {
        QFETCH(int, protocol);
        QFETCH(int, usage);
        QFETCH(int, expectedSource);

        cache->setGroups({
            KeyGroup(QStringLiteral("g"), QStringLiteral("G"), {keyP}, KeyGroup::GnuPGConfig),
            KeyGroup(QStringLiteral("g"), QStringLiteral("G"), {keyQ, keyR}, KeyGroup::ApplicationConfig),
            KeyGroup(QStringLiteral("h"), QStringLiteral("H"), {keyX}, KeyGroup::ApplicationConfig),
        });
        Test::LogCapture capture({logCategory});
        const KeyGroup group
            = cache->findGroup(QStringLiteral("G"), GpgME::Protocol(protocol), KeyCache::KeyUsage(usage));
        if (expectedSource < 0) {
            QVERIFY(group.isNull());
        } else {
            QCOMPARE(group.source(), KeyGroup::Source(expectedSource));
        }
        // The range check mirrors the rows' notion of valid usage, so -1, 5, 7 and 8 each expect
        // two log lines.
        const bool invalid = usage < 0 || usage > 4;
        // One line per group of that name, none for the other group.
        QCOMPARE(capture.count(QStringLiteral("allKeysAllowUsage called with invalid usage %1").arg(usage)),
            invalid ? 2 : 0);
    }

    // A group without keys fits any protocol and usage, since it has no key that could fail. Names
    // are matched case-sensitively, so "empty" does not find "Empty".
    void findGroupOfNoKeysAndOfAnotherName()
    {
        cache->setGroups({KeyGroup(QStringLiteral("e"), QStringLiteral("Empty"), {}, KeyGroup::GnuPGConfig)});
        QVERIFY(!cache->findGroup(QStringLiteral("Empty"), GpgME::CMS, KeyCache::EncryptUsage).isNull());
        QVERIFY(cache->findGroup(QStringLiteral("empty"), GpgME::UnknownProtocol, KeyCache::AnyUsage).isNull());
    }

    void lookUps()
    {
        QSignalSpy changed(cache.get(), &KeyCache::keysMayHaveChanged);
        // The list holds an engine and an application group with the same id, and "Same" is used
        // as a name in two groups of different sources.
        cache->setGroups({
            KeyGroup(QStringLiteral("same"), QStringLiteral("Same"), {keyR, keyP}, KeyGroup::GnuPGConfig),
            KeyGroup(QStringLiteral("same"), QStringLiteral("Other"), {keyX}, KeyGroup::ApplicationConfig),
            KeyGroup(QStringLiteral("x"), QStringLiteral("Same"), {keyQ, keyP}, KeyGroup::ApplicationConfig),
        });
        // Setting the whole list emits keysMayHaveChanged once.
        QCOMPARE(changed.count(), 1);

        // getGroupKeys matches by name across all sources. It merges {keyR, keyP} and {keyQ, keyP}
        // into P, Q, R, with P once.
        QCOMPARE(fingerprints(cache->getGroupKeys(QStringLiteral("Same"))),
            (QStringList {QString::fromLatin1(fprP), QString::fromLatin1(fprQ), QString::fromLatin1(fprR)}));
        QVERIFY(cache->getGroupKeys(QStringLiteral("None")).empty());
        // group() takes the first of any source.
        QCOMPARE(cache->group(QStringLiteral("same")).source(), KeyGroup::GnuPGConfig);
        QVERIFY(cache->group(QStringLiteral("none")).isNull());
        // Only application-configuration groups are configurable, so the engine group
        // "Same{AAAA,CCCC}" is left out.
        QCOMPARE(describe(cache->configurableGroups()),
            (QStringList {QStringLiteral("Other{DDDD}"), QStringLiteral("Same{AAAA,BBBB}")}));
    }

    void refusedEdits_data()
    {
        // Each row pairs an edit with a group it must refuse: a null group, an engine group, or an
        // application group whose id conflicts (already present for insert, absent for update and
        // remove).
        QTest::addColumn<int>("operation"); // 0 insert, 1 update, 2 remove
        QTest::addColumn<int>("which"); // 0 null, 1 engine group, 2 present / absent application group
        QTest::addColumn<QString>("line");

        QTest::newRow("insert null") << 0 << 0 << QStringLiteral("KeyCache::Private::insert - Invalid group:");
        QTest::newRow("insert engine group") << 0 << 1 << QStringLiteral("KeyCache::Private::insert - Invalid group:");
        QTest::newRow("insert present id")
            << 0 << 2 << QStringLiteral("KeyCache::Private::insert - Group already present in list of groups:");
        QTest::newRow("update null") << 1 << 0 << QStringLiteral("KeyCache::Private::update - Invalid group:");
        QTest::newRow("update engine group") << 1 << 1 << QStringLiteral("KeyCache::Private::update - Invalid group:");
        QTest::newRow("update absent") << 1 << 2
                                       << QStringLiteral(
                                              "KeyCache::Private::update - Group not found in list of groups:");
        QTest::newRow("remove null") << 2 << 0 << QStringLiteral("KeyCache::Private::remove - Invalid group:");
        QTest::newRow("remove engine group") << 2 << 1 << QStringLiteral("KeyCache::Private::remove - Invalid group:");
        QTest::newRow("remove absent") << 2 << 2
                                       << QStringLiteral(
                                              "KeyCache::Private::remove - Group not found in list of groups:");
    }

    void refusedEdits()
    {
        QFETCH(int, operation);
        QFETCH(int, which);
        QFETCH(QString, line);

        // A file name of its own per row, so one row's file cannot make another row's "no file"
        // check pass.
        const auto file = QStringLiteral("vemo-refused-%1-%2").arg(operation).arg(which);
        cache->setGroupConfig(std::make_shared<KeyGroupConfig>(file));
        const KeyGroup present(QStringLiteral("p"), QStringLiteral("P"), {keyP}, KeyGroup::ApplicationConfig);
        // setGroups only replaces the list in memory; the check at the end relies on it writing no
        // file.
        cache->setGroups({present});

        KeyGroup group;
        if (which == 1) {
            group = KeyGroup(QStringLiteral("p"), QStringLiteral("P"), {keyP}, KeyGroup::GnuPGConfig);
        } else if (which == 2) {
            // For insert, `present` repeats an existing id. For update and remove, id "a" is not
            // in the list.
            group = operation == 0
                ? present
                : KeyGroup(QStringLiteral("a"), QStringLiteral("A"), {}, KeyGroup::ApplicationConfig);
        }
        Test::LogCapture capture({logCategory});
        QSignalSpy changed(cache.get(), &KeyCache::keysMayHaveChanged);
        QSignalSpy added(cache.get(), &KeyCache::groupAdded);
        QSignalSpy updated(cache.get(), &KeyCache::groupUpdated);
        QSignalSpy removed(cache.get(), &KeyCache::groupRemoved);
        const bool result = operation == 0 ? cache->insert(group)
            : operation == 1               ? cache->update(group)
                                           : cache->remove(group);
        QVERIFY(!result);
        QVERIFY2(capture.contains(line), qPrintable(capture.messages(logCategory).join(QLatin1Char('\n'))));
        // A refused edit emits no signal of any kind.
        QCOMPARE(changed.count() + added.count() + updated.count() + removed.count(), 0);
        QCOMPARE(describe(cache->groups()), QStringList {QStringLiteral("P{AAAA}")});
        // The edit was refused before anything was written, so no configuration file exists.
        QVERIFY(!QFile::exists(configPath(file)));
        cache->setGroupConfig(nullptr);
    }

    // Without a group configuration, each edit passes a valid group but fails when it goes to
    // write. Each failure logs both the low-level "not set" line and the edit's own failure line.
    void editsWithoutGroupConfig()
    {
        const KeyGroup present(QStringLiteral("p"), QStringLiteral("P"), {keyP}, KeyGroup::ApplicationConfig);
        cache->setGroups({present});
        Test::LogCapture capture({logCategory});
        QSignalSpy changed(cache.get(), &KeyCache::keysMayHaveChanged);
        QVERIFY(!cache->insert(KeyGroup(QStringLiteral("n"), QStringLiteral("N"), {}, KeyGroup::ApplicationConfig)));
        QVERIFY(!cache->update(present));
        QVERIFY(!cache->remove(present));
        // Insert and update both write a group, hence two lines; remove logs its own line once.
        QCOMPARE(capture.count(QStringLiteral("writeGroupToGroupsConfig group config not set")), 2);
        QCOMPARE(capture.count(QStringLiteral("removeGroupFromGroupsConfig group config not set")), 1);
        QCOMPARE(
            capture.count(QStringLiteral("KeyCache::Private::insert - Writing group \"n\" to config file failed")), 1);
        QCOMPARE(
            capture.count(QStringLiteral("KeyCache::Private::update - Writing group \"p\" to config file failed")), 1);
        QCOMPARE(
            capture.count(QStringLiteral("KeyCache::Private::remove - Removing group \"p\" from config file failed")),
            1);
        // A failed write leaves the list unchanged and emits nothing.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(describe(cache->groups()), QStringList {QStringLiteral("P{AAAA}")});
    }

    void editsThroughGroupConfig()
    {
        // An engine group is offered so that the empty result below shows the configuration
        // replacing it rather than adding to it.
        setGroupOption({QStringLiteral("engine=") + QString::fromLatin1(fprP)});
        const QString file = QStringLiteral("vemo-edits-groups");
        cache->setGroupConfig(std::make_shared<KeyGroupConfig>(file));
        cache->setGroupsEnabled(true);
        // The configuration takes the place of the engine's groups; it is empty so far.
        QVERIFY(cache->groups().empty());

        // Each change: the group signal, then keysMayHaveChanged, with the list already changed.
        QStringList events;
        // Records the whole group list at the moment of the signal, which shows the list has
        // already changed when each signal arrives.
        auto record = [&](const QString &what, const KeyGroup &group) {
            events
                << QStringLiteral("%1 %2 [%3]").arg(what, group.id(), describe(cache->groups()).join(QLatin1Char(' ')));
        };
        connect(
            cache.get(), &KeyCache::groupAdded, this, [&](const KeyGroup &g) { record(QStringLiteral("added"), g); });
        connect(cache.get(), &KeyCache::groupUpdated, this,
            [&](const KeyGroup &g) { record(QStringLiteral("updated"), g); });
        connect(cache.get(), &KeyCache::groupRemoved, this,
            [&](const KeyGroup &g) { record(QStringLiteral("removed"), g); });
        connect(cache.get(), &KeyCache::keysMayHaveChanged, this, [&] { events << QStringLiteral("changed"); });

        // The written group is the one read back: only keys the cache knows, the file's flag.
        auto unknown = arena->key();
        unknown.fingerprint("EEEE000000000000000000000000000000000005").subkey().capabilities("e");
        KeyGroup a(QStringLiteral("a"), QStringLiteral("A"), {keyQ, unknown.key()}, KeyGroup::ApplicationConfig);
        // The immutable flag set here is not what is stored. The group read back carries the
        // file's flag and is editable.
        a.setIsImmutable(true);
        QVERIFY(cache->insert(a));
        QVERIFY(!cache->group(QStringLiteral("a")).isImmutable());
        KeyGroup b(QStringLiteral("b"), QStringLiteral("B"), {keyR}, KeyGroup::ApplicationConfig);
        QVERIFY(cache->insert(b));
        // The update finds the group by its id "a", so both name and keys may change.
        a.setName(QStringLiteral("A2"));
        a.setKeys(std::vector<GpgME::Key> {keyP});
        QVERIFY(cache->update(a));
        QVERIFY(cache->remove(b));
        QCOMPARE(events,
            (QStringList {
                QStringLiteral("added a [A{BBBB}]"),
                QStringLiteral("changed"),
                QStringLiteral("added b [A{BBBB} B{CCCC}]"),
                QStringLiteral("changed"),
                QStringLiteral("updated a [A2{AAAA} B{CCCC}]"),
                QStringLiteral("changed"),
                QStringLiteral("removed b [A2{AAAA}]"),
                QStringLiteral("changed"),
            }));

        // A re-read brings back what was written, and only that.
        cache->setGroups({});
        // With the list emptied, re-enabling reads the file again and gets only A2, since b was
        // removed from the file.
        cache->setGroupsEnabled(true);
        QCOMPARE(describe(cache->groups()), QStringList {QStringLiteral("A2{AAAA}")});
        QCOMPARE(cache->groups().front().source(), KeyGroup::ApplicationConfig);
        // The lambdas capture the local `events` by reference, so they must be disconnected before
        // this function returns.
        disconnect(cache.get(), nullptr, this, nullptr);
        cache->setGroupConfig(nullptr);
    }

    void saveConfigurableGroups()
    {
        cache->setGroupConfig(std::make_shared<KeyGroupConfig>(QStringLiteral("vemo-save-groups")));
        const KeyGroup engine(QStringLiteral("b"), QStringLiteral("Engine"), {keyP}, KeyGroup::GnuPGConfig);
        const KeyGroup a(QStringLiteral("a"), QStringLiteral("A"), {keyP}, KeyGroup::ApplicationConfig);
        const KeyGroup b(QStringLiteral("b"), QStringLiteral("B"), {keyQ}, KeyGroup::ApplicationConfig);
        const KeyGroup c(QStringLiteral("c"), QStringLiteral("C"), {keyR}, KeyGroup::ApplicationConfig);
        // Inserting through the configuration writes c, b and a to its file, in that order.
        QVERIFY(cache->insert(c));
        QVERIFY(cache->insert(b));
        QVERIFY(cache->insert(a));

        QStringList events;
        connect(cache.get(), &KeyCache::groupAdded, this,
            [&](const KeyGroup &g) { events << QStringLiteral("added ") + g.id(); });
        connect(cache.get(), &KeyCache::groupUpdated, this,
            [&](const KeyGroup &g) { events << QStringLiteral("updated ") + g.id(); });
        connect(cache.get(), &KeyCache::groupRemoved, this,
            [&](const KeyGroup &g) { events << QStringLiteral("removed ") + g.id(); });
        connect(cache.get(), &KeyCache::keysMayHaveChanged, this, [&] { events << QStringLiteral("changed"); });

        // The same groups again: one update each, by id, and one change signal.
        cache->saveConfigurableGroups({c, a, b});
        QCOMPARE(events,
            (QStringList {QStringLiteral("updated a"), QStringLiteral("updated b"), QStringLiteral("updated c"),
                QStringLiteral("changed")}));

        // Removes first, then updates, then additions, all in id order; engine groups are untouched.
        cache->setGroups({engine, c, b, a});
        events.clear();
        const KeyGroup d(QStringLiteral("d"), QStringLiteral("D"), {keyQ}, KeyGroup::ApplicationConfig);
        const KeyGroup e(QStringLiteral("e"), QStringLiteral("E"), {}, KeyGroup::ApplicationConfig);
        // a and c are missing from the new set and are removed, b is updated, and d and e are
        // added. The resulting list keeps the engine group, then B, D and E.
        cache->saveConfigurableGroups({e, b, d});
        QCOMPARE(events,
            (QStringList {QStringLiteral("removed a"), QStringLiteral("removed c"), QStringLiteral("updated b"),
                QStringLiteral("added d"), QStringLiteral("added e"), QStringLiteral("changed")}));
        QCOMPARE(describe(cache->groups()),
            (QStringList {QStringLiteral("Engine{AAAA}"), QStringLiteral("B{BBBB}"), QStringLiteral("D{BBBB}"),
                QStringLiteral("E{}")}));

        // Nothing changed: still one change signal.
        events.clear();
        // Saving the current configurable groups unchanged still updates each of them by id and
        // emits exactly one change signal.
        cache->saveConfigurableGroups(cache->configurableGroups());
        QCOMPARE(events.count(QStringLiteral("changed")), 1);
        // Disconnecting first keeps later signals from reaching lambdas that hold references to
        // this function's locals.
        disconnect(cache.get(), nullptr, this, nullptr);
        cache->setGroupConfig(nullptr);
    }
};

QTEST_GUILESS_MAIN(KeyCacheGroupsTest)
#include "tst_keycachegroups.moc"
