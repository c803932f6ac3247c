// The user-ID selection combo over the real key cache of the fixture home, driven as an
// application and a user drive it: one entry per user ID, selection by address and by user ID,
// the choice kept across refreshes, the signals and the certificate-list button.

#include <Vemo/selection/useridselectioncombo.h>

#include <Vemo/keycache/keycache.h>
#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/qgpgme/metatypes.h>

#include "support/fixturekeys.h"
#include "support/modelstack.h"
#include "support/timefactor.h"

#include <QAbstractItemModelTester>
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gpgme++/key.h>

#include <memory>

using namespace Vemo;

namespace {

// Watches the combo's model and every proxy below it for the combo's whole life.
std::vector<std::unique_ptr<QAbstractItemModelTester>> testModels(UserIDSelectionCombo &combo)
{
    return Test::testModelStack(combo.combo()->model());
}

QString fpr(const QString &role)
{
    return QString::fromLatin1(Test::fingerprint(role));
}

QString currentFingerprint(const UserIDSelectionCombo &combo)
{
    const char *fingerprint = combo.currentKey().primaryFingerprint();
    return fingerprint ? QString::fromLatin1(fingerprint) : QString();
}

QString currentUserIDText(const UserIDSelectionCombo &combo)
{
    return QString::fromUtf8(combo.currentUserID().id());
}

// The user-ID texts of one key's entries, in the combo's order.
QStringList entriesOf(const UserIDSelectionCombo &combo, const QString &role)
{
    QStringList entries;
    for (int row = 0; row < combo.combo()->count(); ++row) {
        const auto userID = combo.combo()->itemData(row, UserIDRole).value<GpgME::UserID>();
        if (!userID.isNull() && QString::fromLatin1(userID.parent().primaryFingerprint()) == fpr(role)) {
            entries << QString::fromUtf8(userID.id());
        }
    }
    return entries;
}

int rowOfUserID(const UserIDSelectionCombo &combo, const QString &text)
{
    for (int row = 0; row < combo.combo()->count(); ++row) {
        if (QString::fromUtf8(combo.combo()->itemData(row, UserIDRole).value<GpgME::UserID>().id()) == text) {
            return row;
        }
    }
    return -1;
}

} // namespace

class UserIDSelectionComboTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<KeyCache> cache;

    void takeListedCache()
    {
        cache = Test::listedKeyCache();
        QVERIFY(cache->initialized());
    }

    void settle(UserIDSelectionCombo &combo)
    {
        QSignalSpy finished(&combo, &UserIDSelectionCombo::keyListingFinished);
        QVERIFY(finished.wait(Vemo::Test::scaledMs(30000)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qRegisterMetaType<GpgME::Key>();
    }

    void cleanup() { cache.reset(); }

    // On a cache that has not listed yet (the combo is its only holder).
    void loadingThenDefaultKey()
    {
        QVERIFY(!KeyCache::instance()->initialized());
        UserIDSelectionCombo combo(false);
        const auto testers = testModels(combo);
        QSignalSpy finished(&combo, &UserIDSelectionCombo::keyListingFinished);
        QSignalSpy customSelected(&combo, &UserIDSelectionCombo::customItemSelected);
        combo.setDefaultKey(fpr("own-ed25519"));

        QTRY_COMPARE_WITH_TIMEOUT(
            combo.combo()->itemText(0), QStringLiteral("Loading keys ..."), Vemo::Test::scaledMs(30000));
        QVERIFY(!combo.isEnabled());
        // Whatever the caller does meanwhile, the listing's end restores the state from before.
        combo.setEnabled(true);
        combo.setEnabled(false);
        QVERIFY(finished.wait(Vemo::Test::scaledMs(30000)) || finished.count() == 1);
        QVERIFY(combo.isEnabled());
        QCOMPARE(combo.combo()->findText(QStringLiteral("Loading keys ...")), -1);
        // The loading entry is the combo's own: the caller has no items, so it hears of none.
        QCOMPARE(customSelected.count(), 0);
        // The default key's first user ID in the list's order.
        QCOMPARE(currentUserIDText(combo), QStringLiteral("Alice Own <alice@example.org>"));
        QCOMPARE(combo.toolTip(), combo.combo()->currentData(Qt::ToolTipRole).toString());
        QVERIFY(!combo.toolTip().isEmpty());
    }

    void oneEntryPerUserID()
    {
        takeListedCache();
        UserIDSelectionCombo combo(false);
        const auto testers = testModels(combo);
        settle(combo);

        // Sorted by their own names and addresses.
        QCOMPARE(entriesOf(combo, "own-ed25519"),
            QStringList({"Alice Own <alice@example.org>", "Alice Shared <shared@example.org>",
                "Alice Work <Alice.Work@Example.COM>"}));
        QCOMPARE(entriesOf(combo, "x509-leaf").size(), 1);
        QCOMPARE(entriesOf(combo, "x509-leaf").constFirst(), QStringLiteral("<Leaf.User@Example.ORG>"));
        // An entry that carries only an address sorts under the certificate's subject name.
        const int leaf = rowOfUserID(combo, "<Leaf.User@Example.ORG>");
        QCOMPARE(rowOfUserID(combo, "Mary Marginal <mary@example.net>"), leaf + 1);

        const GpgME::Key alice = cache->findByFingerprint(fpr("own-ed25519").toStdString());
        combo.setCurrentKey(alice);
        QCOMPARE(currentUserIDText(combo), QStringLiteral("Alice Own <alice@example.org>"));
        QCOMPARE(combo.combo()->currentText(), combo.combo()->currentData(Qt::AccessibleTextRole).toString());

        // By user ID, whichever handle of it the caller has.
        const GpgME::UserID work = alice.userID(1);
        combo.setCurrentUserID(work);
        QCOMPARE(currentUserIDText(combo), QStringLiteral("Alice Work <Alice.Work@Example.COM>"));
        QCOMPARE(combo.findUserId(work), combo.combo()->currentIndex());
        const GpgME::UserID listedAgain = Test::listKeys(GpgME::OpenPGP, 0x1).front().userID(0);
        QVERIFY(combo.findUserId(listedAgain) >= 0);
    }

    void customItemsAndUnlistedUserIDs()
    {
        takeListedCache();
        UserIDSelectionCombo combo(false);
        const auto testers = testModels(combo);
        settle(combo);
        combo.prependCustomItem(QIcon(), QStringLiteral("No user ID"), 7, QStringLiteral("Nothing"));
        const int entries = combo.combo()->count();

        // A secret-only combo does not list other people's keys.
        UserIDSelectionCombo own;
        settle(own);
        const GpgME::UserID bob = cache->findByFingerprint(fpr("other-1").toStdString()).userID(0);
        QCOMPARE(own.findUserId(bob), -1);
        QVERIFY(own.findUserId(cache->findByFingerprint(fpr("own-rsa").toStdString()).userID(1)) >= 0);
        QCOMPARE(combo.findUserId(bob), rowOfUserID(combo, "Bob Other <bob@example.net>"));
        QVERIFY(combo.findUserId(bob) > 0);

        QSignalSpy customSelected(&combo, &UserIDSelectionCombo::customItemSelected);
        combo.setCurrentUserID(GpgME::UserID());
        QCOMPARE(combo.combo()->currentIndex(), 0);
        QVERIFY(combo.currentUserID().isNull());
        QVERIFY(combo.currentKey().isNull());
        QCOMPARE(customSelected.count(), 1);
        QCOMPARE(customSelected.at(0).at(0), QVariant(7));
        QCOMPARE(combo.toolTip(), QStringLiteral("Nothing"));
        QCOMPARE(combo.combo()->count(), entries);
    }

    // The id filter is text; the entry whose own address it is becomes current.
    void selectionByAddress_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("current");

        QTest::newRow("one of several user IDs of a key") << "alice.work@example.com"
                                                          << "Alice Work <Alice.Work@Example.COM>";
        QTest::newRow("address of two keys, first in order") << "shared@example.org"
                                                             << "Alice Shared <shared@example.org>";
        QTest::newRow("other letter case") << "Mary@Example.NET"
                                           << "Mary Marginal <mary@example.net>";
        QTest::newRow("pattern characters match nothing") << "a|.*@example.org"
                                                          << "";
    }

    void selectionByAddress()
    {
        QFETCH(QString, id);
        QFETCH(QString, current);
        takeListedCache();
        UserIDSelectionCombo combo(false);
        const auto testers = testModels(combo);
        settle(combo);

        combo.setIdFilter(id);
        QCOMPARE(combo.idFilter(), id);
        QCOMPARE(currentUserIDText(combo), current);
        if (current.isEmpty()) {
            QCOMPARE(combo.combo()->count(), 0);
        }
    }

    void signalsAndButton()
    {
        takeListedCache();
        UserIDSelectionCombo combo(false);
        settle(combo);
        const GpgME::Key alice = cache->findByFingerprint(fpr("own-ed25519").toStdString());
        combo.setCurrentKey(alice);
        QSignalSpy keyChanged(&combo, &UserIDSelectionCombo::currentKeyChanged);
        QSignalSpy requested(&combo, &UserIDSelectionCombo::certificateSelectionRequested);

        // Two user IDs of one key, one after the other: the key is announced for each.
        combo.combo()->setFocus();
        QTest::keyClick(combo.combo(), Qt::Key_Down);
        QCOMPARE(currentUserIDText(combo), QStringLiteral("Alice Shared <shared@example.org>"));
        QTest::keyClick(combo.combo(), Qt::Key_Down);
        QCOMPARE(currentUserIDText(combo), QStringLiteral("Alice Work <Alice.Work@Example.COM>"));
        QCOMPARE(keyChanged.count(), 2);
        for (const QList<QVariant> &arguments : std::as_const(keyChanged)) {
            QCOMPARE(arguments.at(0).value<GpgME::Key>().primaryFingerprint(), fpr("own-ed25519").toLatin1());
        }
        QCOMPARE(combo.toolTip(), combo.combo()->currentData(Qt::ToolTipRole).toString());

        auto *button = combo.findChild<QToolButton *>();
        QVERIFY(button);
        QCOMPARE(button->accessibleName(), QStringLiteral("Show certificate list"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(keyChanged.count(), 2);
        QCOMPARE(currentUserIDText(combo), QStringLiteral("Alice Work <Alice.Work@Example.COM>"));
    }

    void choiceKeptAcrossRefresh()
    {
        takeListedCache();
        UserIDSelectionCombo combo(false);
        const auto testers = testModels(combo);
        settle(combo);
        combo.setDefaultKey(fpr("other-2"));
        combo.setIdFilter(QString());
        const GpgME::Key alice = cache->findByFingerprint(fpr("own-ed25519").toStdString());
        combo.setCurrentUserID(alice.userID(2));
        QCOMPARE(currentUserIDText(combo), QStringLiteral("Alice Shared <shared@example.org>"));

        // A listing gives new handles; the same user ID of the same key is current again.
        QSignalSpy finished(&combo, &UserIDSelectionCombo::keyListingFinished);
        cache->reload(GpgME::UnknownProtocol, KeyCache::ForceReload);
        QVERIFY(finished.wait(Vemo::Test::scaledMs(30000)));
        QCOMPARE(currentUserIDText(combo), QStringLiteral("Alice Shared <shared@example.org>"));

        // When its key goes, the default key takes its place.
        cache->remove(cache->findByFingerprint(fpr("own-ed25519").toStdString()), KeyCache::Notify);
        QTRY_COMPARE_WITH_TIMEOUT(currentFingerprint(combo), fpr("other-2"), Vemo::Test::scaledMs(30000));
        cache->reload(GpgME::UnknownProtocol, KeyCache::ForceReload);
        QVERIFY(finished.wait(Vemo::Test::scaledMs(30000)));
        QCOMPARE(currentFingerprint(combo), fpr("other-2"));
    }

    void cleanupTestCase() { Test::releaseFixtureKeys(); }
};

QTEST_MAIN(UserIDSelectionComboTest)
#include "tst_useridselectioncombo.moc"
