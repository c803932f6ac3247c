// The key selection combo and its proxies over the real key cache of the fixture home, driven as
// an application and a user drive it: lazy loading, the first choice, custom items, keeping the
// choice across refreshes, the signals, and addresses that look like patterns.

#include <Vemo/selection/keyselectioncombo.h>

#include <Vemo/filters/defaultkeyfilter.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/qgpgme/metatypes.h>

#include "support/fixturekeys.h"
#include "support/modelstack.h"
#include "support/timefactor.h"

#include <QAbstractItemModelTester>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gpgme++/key.h>

#include <memory>

using namespace Vemo;

namespace {

// Watches the combo's model and every proxy below it for the combo's whole life.
std::vector<std::unique_ptr<QAbstractItemModelTester>> testModels(KeySelectionCombo &combo)
{
    // The testers watch only while the returned vector lives. Each caller keeps it in a local
    // declared after the combo, so the testers are destroyed before the combo and its models.
    return Test::testModelStack(combo.model());
}

QString fpr(const QString &role)
{
    // Test::fingerprint gives the hex fingerprint of a fixture role. Hex digits are ASCII, so the
    // Latin-1 conversion keeps them unchanged.
    return QString::fromLatin1(Test::fingerprint(role));
}

QString currentFingerprint(const KeySelectionCombo &combo)
{
    // When a custom item is current, the current key is null and has no fingerprint. That case
    // yields an empty string, so a comparison with a role's fingerprint simply fails.
    const char *fingerprint = combo.currentKey().primaryFingerprint();
    return fingerprint ? QString::fromLatin1(fingerprint) : QString();
}

// The first address of every key row, in the combo's order.
QStringList listedAddresses(const KeySelectionCombo &combo)
{
    QStringList addresses;
    for (int row = 0; row < combo.count(); ++row) {
        // Custom items and the loading entry carry no KeyRole data, so value<GpgME::Key>() gives a
        // null key and the row is skipped. Only key rows contribute an address.
        const auto key = combo.itemData(row, KeyRole).value<GpgME::Key>();
        if (!key.isNull()) {
            addresses << QString::fromStdString(key.userID(0).addrSpec());
        }
    }
    return addresses;
}

QStringList texts(const KeySelectionCombo &combo)
{
    QStringList result;
    for (int row = 0; row < combo.count(); ++row) {
        // Unlike listedAddresses, every row counts here, including custom items and the "Loading
        // keys ..." entry.
        result << combo.itemText(row);
    }
    return result;
}

std::shared_ptr<DefaultKeyFilter> protocolFilter(DefaultKeyFilter::TriState openPGP)
{
    // Only the OpenPGP tri-state is set. Set keeps OpenPGP keys and NotSet keeps the others, which
    // the CMS row of firstChoiceAfterLoading relies on.
    auto filter = std::make_shared<DefaultKeyFilter>();
    filter->setIsOpenPGP(openPGP);
    return filter;
}

} // namespace

// Each test function builds its own combo. The only state shared between functions is cache,
// filled by takeListedCache and dropped again in cleanup.
class KeySelectionComboTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<KeyCache> cache;

    void takeListedCache()
    {
        // The cache is held until cleanup. The check makes the test fail early when the listing
        // behind it did not complete.
        cache = Test::listedKeyCache();
        QVERIFY(cache->initialized());
    }

    // A combo on the listed cache, once its init has run.
    void settle(KeySelectionCombo &combo)
    {
        // The spy exists before the wait starts, and wait() returns false after the scaled
        // timeout. A failing QVERIFY only leaves this helper, but the test function is already
        // marked as failed.
        QSignalSpy finished(&combo, &KeySelectionCombo::keyListingFinished);
        QVERIFY(finished.wait(Vemo::Test::scaledMs(30000)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Fixes the default locale, so texts the combo formats or translates compare the same on
        // every host.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // QSignalSpy stores currentKeyChanged's GpgME::Key argument in a QVariant, and
        // value<GpgME::Key>() reads it back. Both need the type registered.
        qRegisterMetaType<GpgME::Key>();
        // Keys whose addresses read differently as patterns than as text.
        for (const char *uid : {"John Lists <john+lists@example.org>", "John Other <johnlists@example.org>",
                 "Ab Dot <a.b@example.org>", "Axb Nodot <axb@example.org>"}) {
            // makeSigningKey returns the new key's fingerprint, or an empty one on failure. The
            // pairs differ exactly where a pattern would blur them: as a regular expression,
            // "john+lists" matches "johnlists" but not itself, and "a.b" matches "axb".
            QVERIFY(!Test::makeSigningKey(QString::fromUtf8(uid)).isEmpty());
        }
    }

    // Drops the listed cache after each test function. firstChoiceAfterLoading checks at its start
    // that the instance has not listed.
    void cleanup() { cache.reset(); }

    // Each row starts on a fresh cache that has not listed: the combo is the only holder.
    void firstChoiceAfterLoading_data()
    {
        // Holds a DefaultKeyFilter::TriState as an int. DoesNotMatter means that no key filter is
        // set at all.
        QTest::addColumn<int>("openPGP");
        QTest::addColumn<QStringList>("defaults"); // "protocol=role", protocol any/pgp/cms
        QTest::addColumn<QString>("idFilter");
        QTest::addColumn<QString>("expected"); // a role, or "custom" for the leading custom item

        // With only a protocol-less default, that key is chosen.
        QTest::newRow("protocol-less default")
            << int(DefaultKeyFilter::DoesNotMatter) << QStringList {"any=other-2"} << QString() << "other-2";
        // The OpenPGP filter makes the OpenPGP default win over the protocol-less one.
        QTest::newRow("OpenPGP default for an OpenPGP filter")
            << int(DefaultKeyFilter::Set) << QStringList {"any=other-2", "pgp=full", "cms=x509-leaf"} << QString()
            << "full";
        // NotSet hides OpenPGP keys, so the CMS default is used instead of the OpenPGP or the
        // protocol-less one.
        QTest::newRow("CMS default for a filter excluding OpenPGP")
            << int(DefaultKeyFilter::NotSet) << QStringList {"any=other-2", "pgp=full", "cms=x509-leaf"} << QString()
            << "x509-leaf";
        // "pgp=" sets an empty OpenPGP default. With an OpenPGP filter, the choice falls back to
        // the protocol-less default.
        QTest::newRow("empty protocol default falls back")
            << int(DefaultKeyFilter::Set) << QStringList {"any=other-2", "pgp="} << QString() << "other-2";
        QTest::newRow("address match") << int(DefaultKeyFilter::DoesNotMatter) << QStringList {} << "bob@example.net"
                                       << "other-1";
        // The 40-character default names no listed key, so the id filter decides.
        QTest::newRow("unknown default, address match")
            << int(DefaultKeyFilter::DoesNotMatter) << QStringList {"any=0123456789ABCDEF0123456789ABCDEF01234567"}
            << "mary@example.net"
            << "marginal";
        // With neither a default nor an id filter, the leading custom item stays current.
        QTest::newRow("first entry") << int(DefaultKeyFilter::DoesNotMatter) << QStringList {} << QString() << "custom";
    }

    void firstChoiceAfterLoading()
    {
        QFETCH(int, openPGP);
        QFETCH(QStringList, defaults);
        QFETCH(QString, idFilter);
        QFETCH(QString, expected);

        // The premise of every row is that the combo must trigger the loading itself. A cache
        // already listed would make the loading checks below fail.
        QVERIFY(!KeyCache::instance()->initialized());
        KeySelectionCombo combo(false);
        const auto testers = testModels(combo);
        // The spies exist before any item, filter or default is set, so nothing emitted during
        // setup or loading is missed.
        QSignalSpy finished(&combo, &KeySelectionCombo::keyListingFinished);
        QSignalSpy keyChanged(&combo, &KeySelectionCombo::currentKeyChanged);
        QSignalSpy customSelected(&combo, &KeySelectionCombo::customItemSelected);

        // The custom item is added before loading starts. Its data 42 and its tooltip are what the
        // "custom" row checks at the end.
        combo.prependCustomItem(QIcon(), QStringLiteral("No key"), 42, QStringLiteral("Sign nothing"));
        // DoesNotMatter rows set no key filter, leaving the combo's own.
        if (openPGP != DefaultKeyFilter::DoesNotMatter) {
            combo.setKeyFilter(protocolFilter(DefaultKeyFilter::TriState(openPGP)));
        }
        for (const QString &entry : std::as_const(defaults)) {
            const QString protocol = entry.section(QLatin1Char('='), 0, 0);
            const QString role = entry.section(QLatin1Char('='), 1);
            // Maps a row's value to a fingerprint. An empty value stays empty, a 40-character
            // value is already a fingerprint, and anything else is a role name, e.g. "full"
            // becomes that role's fingerprint.
            const QString fingerprint = role.isEmpty() || role.size() == 40 ? role : fpr(role);
            if (protocol == QLatin1String("any")) {
                combo.setDefaultKey(fingerprint);
            } else {
                // Only "pgp" selects OpenPGP; every other protocol label is taken as CMS.
                combo.setDefaultKey(fingerprint, protocol == QLatin1String("pgp") ? GpgME::OpenPGP : GpgME::CMS);
            }
        }
        if (!idFilter.isEmpty()) {
            combo.setIdFilter(idFilter);
        }
        // Emissions from the setup are dropped, so the checks below see only what the loading
        // caused.
        customSelected.clear();

        // Once the event loop has run init, the keys are being loaded.
        QTRY_COMPARE_WITH_TIMEOUT(combo.itemText(0), QStringLiteral("Loading keys ..."), Vemo::Test::scaledMs(30000));
        // While loading, the combo is disabled and holds two rows: the loading entry at index 0,
        // which is current, and "No key" at index 1.
        QVERIFY(!combo.isEnabled());
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(combo.count(), 2);
        QVERIFY(customSelected.isEmpty());

        // The signal can fire while the QTRY above still spins, before wait() starts. wait() then
        // times out, so an emission already recorded is accepted as well.
        QVERIFY(finished.wait(Vemo::Test::scaledMs(30000)) || finished.count() == 1);
        QCOMPARE(finished.count(), 1);
        QVERIFY(combo.isEnabled());
        // After loading, the loading entry is gone and key rows are listed.
        QCOMPARE(combo.findText(QStringLiteral("Loading keys ...")), -1);
        QVERIFY(!listedAddresses(combo).isEmpty());
        // The loading entry is the combo's own: the caller hears only of its own items.
        for (const QList<QVariant> &emitted : std::as_const(customSelected)) {
            QCOMPARE(emitted.at(0), QVariant(42));
        }

        // In the "custom" row the custom item is row 0 again once the loading entry has left. Its
        // data is current, no key is set, and the combo shows the item's tooltip.
        if (expected == QLatin1String("custom")) {
            QCOMPARE(combo.currentIndex(), 0);
            QCOMPARE(combo.currentData(), QVariant(42));
            QVERIFY(combo.currentKey().isNull());
            QCOMPARE(combo.toolTip(), QStringLiteral("Sign nothing"));
        } else {
            // The chosen key must also have been announced. The last currentKeyChanged carries its
            // fingerprint, and the combo's tooltip is the current row's own.
            QCOMPARE(currentFingerprint(combo), fpr(expected));
            QVERIFY(!keyChanged.isEmpty());
            QCOMPARE(keyChanged.last().at(0).value<GpgME::Key>().primaryFingerprint(), fpr(expected).toLatin1());
            QCOMPARE(combo.toolTip(), combo.currentData(Qt::ToolTipRole).toString());
            QVERIFY(!combo.toolTip().isEmpty());
        }
    }

    void customItemsBeforeAndAfterKeys()
    {
        takeListedCache();
        KeySelectionCombo combo(false);
        const auto testers = testModels(combo);
        settle(combo);
        // No custom item exists yet, so every row counted here is a key row.
        const int keys = combo.count();
        QVERIFY(keys > 0);

        // Each prepend goes to the very top: after both, "before first" is row 0 and "first" is
        // row 1. The appended items follow the keys at keys + 2 and keys + 3.
        combo.prependCustomItem(QIcon(), QStringLiteral("first"), 1);
        combo.prependCustomItem(QIcon(), QStringLiteral("before first"), 2);
        combo.appendCustomItem(QIcon(), QStringLiteral("after keys"), 3, QStringLiteral("tip"));
        combo.appendCustomItem(QIcon(), QStringLiteral("twice"), 1);
        QCOMPARE(combo.count(), keys + 4);
        QCOMPARE(combo.itemText(0), QStringLiteral("before first"));
        QCOMPARE(combo.itemText(1), QStringLiteral("first"));
        QCOMPARE(combo.itemText(keys + 2), QStringLiteral("after keys"));
        QCOMPARE(combo.itemText(keys + 3), QStringLiteral("twice"));
        const QModelIndex custom = combo.model()->index(0, 0);
        // A custom row has the same flags as the first key row (row 2), but no key and no
        // fingerprint data.
        QCOMPARE(custom.flags(), combo.model()->index(2, 0).flags());
        QVERIFY(!custom.data(KeyRole).isValid());
        QVERIFY(!custom.data(FingerprintRole).isValid());

        QSignalSpy keyChanged(&combo, &KeySelectionCombo::currentKeyChanged);
        QSignalSpy customSelected(&combo, &KeySelectionCombo::customItemSelected);
        // Choosing a custom row announces its data once and announces no key change. The current
        // key is null, and the combo shows the item's tooltip.
        combo.setCurrentIndex(keys + 2);
        QCOMPARE(customSelected.count(), 1);
        QCOMPARE(customSelected.at(0).at(0), QVariant(3));
        QVERIFY(keyChanged.isEmpty());
        QVERIFY(combo.currentKey().isNull());
        QCOMPARE(combo.toolTip(), QStringLiteral("tip"));

        // Data present twice: the leading one goes, the trailing one stays.
        QSignalSpy removed(combo.model(), &QAbstractItemModel::rowsRemoved);
        // Data 1 sits at row 1 and at row keys + 3. Only the leading row goes, so "twice" moves up
        // to keys + 2, where findData now finds it.
        combo.removeCustomItem(1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(combo.findData(1), keys + 2);
        // Unknown data removes nothing and sends no removal signal.
        combo.removeCustomItem(99);
        QCOMPARE(removed.count(), 1);
        // The current item, with data 3, stays current although its row moved from keys + 2 to
        // keys + 1.
        QCOMPARE(combo.currentData(), QVariant(3));
    }

    void choiceKeptAcrossRefresh()
    {
        takeListedCache();
        KeySelectionCombo combo(false);
        const auto testers = testModels(combo);
        settle(combo);
        // The default differs from the explicit choice, so the second half can tell a kept choice
        // from a fallback.
        combo.setDefaultKey(fpr("full"));
        combo.setCurrentKey(fpr("other-2"));
        QCOMPARE(currentFingerprint(combo), fpr("other-2"));

        // Another key leaves, then a real listing brings it back.
        QSignalSpy finished(&combo, &KeySelectionCombo::keyListingFinished);
        const GpgME::Key bob = cache->findByFingerprint(fpr("other-1").toStdString());
        // Notify makes the cache report the removal. The row leaves only later, hence the QTRY.
        cache->remove(bob, KeyCache::Notify);
        QTRY_COMPARE_WITH_TIMEOUT(combo.findData(fpr("other-1"), FingerprintRole), -1, Vemo::Test::scaledMs(30000));
        // Losing a key that is not current keeps the choice.
        QCOMPARE(currentFingerprint(combo), fpr("other-2"));
        // A forced reload lists the home again, which brings other-1 back and ends in
        // keyListingFinished.
        cache->reload(GpgME::UnknownProtocol, KeyCache::ForceReload);
        QVERIFY(finished.wait(Vemo::Test::scaledMs(30000)));
        QTRY_VERIFY_WITH_TIMEOUT(combo.findData(fpr("other-1"), FingerprintRole) >= 0, Vemo::Test::scaledMs(30000));
        QCOMPARE(currentFingerprint(combo), fpr("other-2"));

        // When the chosen key itself goes, the default key takes its place.
        QSignalSpy keyChanged(&combo, &KeySelectionCombo::currentKeyChanged);
        // Removing the current key itself makes the default take over.
        cache->remove(cache->findByFingerprint(fpr("other-2").toStdString()), KeyCache::Notify);
        QTRY_COMPARE_WITH_TIMEOUT(currentFingerprint(combo), fpr("full"), Vemo::Test::scaledMs(30000));
        QVERIFY(!keyChanged.isEmpty());
        QCOMPARE(keyChanged.last().at(0).value<GpgME::Key>().primaryFingerprint(), fpr("full").toLatin1());
        // other-2 returns with the reload, yet the combo stays on the fallback: the default has
        // become the choice.
        cache->reload(GpgME::UnknownProtocol, KeyCache::ForceReload);
        QVERIFY(finished.wait(Vemo::Test::scaledMs(30000)));
        QCOMPARE(currentFingerprint(combo), fpr("full"));
    }

    void signalsOfTheSelection()
    {
        takeListedCache();
        KeySelectionCombo combo(false);
        settle(combo);
        // The spy is created after this first choice, so that emission is not counted.
        combo.setCurrentKey(fpr("other-1"));
        QSignalSpy keyChanged(&combo, &KeySelectionCombo::currentKeyChanged);

        // By fingerprint the current key is announced again; by key nothing changes.
        combo.setCurrentKey(fpr("other-1"));
        QCOMPARE(keyChanged.count(), 1);
        QCOMPARE(keyChanged.at(0).at(0).value<GpgME::Key>().primaryFingerprint(), fpr("other-1").toLatin1());
        // Passing the current key itself counts as no change, so the count stays at 1.
        combo.setCurrentKey(combo.currentKey());
        QCOMPARE(keyChanged.count(), 1);

        // A user picks another key with the keyboard.
        combo.setFocus();
        const int before = combo.currentIndex();
        // Down when a row exists below, otherwise Up, so the key press always moves to another
        // row.
        QTest::keyClick(&combo, before + 1 < combo.count() ? Qt::Key_Down : Qt::Key_Up);
        // The user's move emits exactly once more, carrying the key of the newly current row.
        QCOMPARE(keyChanged.count(), 2);
        QCOMPARE(keyChanged.at(1).at(0).value<GpgME::Key>().primaryFingerprint(),
            combo.currentData(FingerprintRole).toString().toLatin1());
        // The tooltip and displayed text follow the current row's tooltip and accessible text
        // roles.
        QCOMPARE(combo.toolTip(), combo.currentData(Qt::ToolTipRole).toString());
        QCOMPARE(combo.currentText(), combo.currentData(Qt::AccessibleTextRole).toString());
    }

    void refreshWhileListing_data()
    {
        // The false row covers a caller that disabled the combo: the end of a listing must not
        // enable it again.
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled combo") << true;
        QTest::newRow("combo disabled by the caller") << false;
    }

    void refreshWhileListing()
    {
        QFETCH(bool, enabled);
        takeListedCache();
        KeySelectionCombo combo(false);
        const auto testers = testModels(combo);
        settle(combo);
        // Set after settle, so the first loading does not touch the state under test.
        combo.setEnabled(enabled);
        QSignalSpy finished(&combo, &KeySelectionCombo::keyListingFinished);

        // Two refreshes back to back still show a single loading entry, and the combo is disabled
        // whatever the caller set.
        combo.refreshKeys();
        combo.refreshKeys();
        QCOMPARE(texts(combo).count(QStringLiteral("Loading keys ...")), 1);
        QVERIFY(!combo.isEnabled());
        QVERIFY(finished.wait(Vemo::Test::scaledMs(30000)));
        // The short wait lets events queued behind the signal run before the loading entry and the
        // enabled state are checked.
        QTest::qWait(Vemo::Test::scaledMs(50));
        QCOMPARE(texts(combo).count(QStringLiteral("Loading keys ...")), 0);
        // The enabled state is the caller's again, in both rows.
        QCOMPARE(combo.isEnabled(), enabled);
    }

    // Addresses are text: "+" and "." are no pattern characters, and no pattern widens the list.
    void idFilterTakesTheAddressLiterally_data()
    {
        // listed holds every key row's address after filtering. current holds the address of the
        // current key, empty when there is none.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("current");

        QTest::newRow("plus sign") << "john+lists@example.org" << QStringList {"john+lists@example.org"}
                                   << "john+lists@example.org";
        QTest::newRow("dot") << "a.b@example.org" << QStringList {"a.b@example.org"} << "a.b@example.org";
        // As a pattern this would match every address of the domain. Taken as text it matches no
        // key, so nothing is listed and no key is current.
        QTest::newRow("alternation") << "a|.*@example.org" << QStringList {} << QString();
        QTest::newRow("character class") << "[ab]xb@example.org" << QStringList {} << QString();
        // Matching ignores letter case.
        QTest::newRow("other letter case")
            << "JOHN+LISTS@EXAMPLE.ORG" << QStringList {"john+lists@example.org"} << "john+lists@example.org";
        // The plain address lists johnlists only, not john+lists, so matching is not loose either.
        QTest::newRow("plain address") << "johnlists@example.org" << QStringList {"johnlists@example.org"}
                                       << "johnlists@example.org";
    }

    void idFilterTakesTheAddressLiterally()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, listed);
        QFETCH(QString, current);
        takeListedCache();
        KeySelectionCombo combo(false);
        const auto testers = testModels(combo);
        settle(combo);

        // The getter returns the filter exactly as it was set.
        combo.setIdFilter(id);
        QCOMPARE(combo.idFilter(), id);
        QCOMPARE(listedAddresses(combo), listed);
        // For the pattern rows no key is current, and the address compared is then empty.
        QCOMPARE(QString::fromStdString(combo.currentKey().userID(0).addrSpec()), current);
    }

    // Releases the fixture keys once every test function has run.
    void cleanupTestCase() { Test::releaseFixtureKeys(); }
};

int main(int argc, char **argv)
{
    // This must come before QApplication, which picks its platform when it is constructed;
    // offscreen needs no display. That is why this file has its own main instead of QTEST_MAIN.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KeySelectionComboTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyselectioncombo.moc"
