// The models and proxies that ask the key cache (the user-ID list and its own-certifications
// proxy, the flat and the hierarchical key list following the cache) never wait for it: with no
// cache held by the application, with a held cache that has not listed, with the application
// acting again while the listing is under way or delivered, and when no listing job can start.
// Each shows what is known at once and settles on the listing's end, under the model tester and
// with a view asking.

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/useridlistmodel.h>
#include <Vemo/models/useridlistproxymodel.h>

#include <Vemo/keycache/keycache.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>
#include <Vemo/selection/keyselectioncombo.h>
#include <Vemo/selection/useridselectioncombo.h>

#include "modelsignals.h"
#include "support/cachedkeys.h"
#include "support/fixturekeys.h"
#include "support/keybuilder.h"
#include "support/logcapture.h"
#include "support/modelstack.h"
#include "support/timefactor.h"
#include "support/withoutcache.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gpg-error.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Vemo;
namespace Seams = QGpgME::Testing;

namespace {

const QString waitLine = QStringLiteral("Waiting for keycache.");

enum Kind {
    UserIDs,
    OwnCertifications,
    FlatKeys,
    HierarchicalKeys,
};

enum Situation {
    // The application holds no cache: whoever follows it must.
    NoCacheHeld,
    HeldNotListed,
    // The application acts again from a zero-delay timer, which a nested wait would run inside
    // the first call.
    AgainFromTimer,
    // ... and again while the listing's keysMayHaveChanged is being delivered, before its end.
    AgainDuringListing,
    // The listing fails at once: keyListingDone without keysMayHaveChanged.
    NoListingJob,
};

// The certifications' signers, as the rows name them.
QString signerRole(const char *keyID)
{
    for (const GpgME::Key &key : Test::fixtureKeys()) {
        if (qstricmp(key.keyID(), keyID) == 0) {
            return Test::role(key);
        }
    }
    return QStringLiteral("nobody");
}

// A user ID certified by signers whose public keys the engine did not have when it listed it.
GpgME::Key certifiedKey(
    Test::KeyArena &arena, const char *fpr, const char *name, const char *email, const QStringList &signers)
{
    Test::KeyBuilder b = arena.key();
    b.fingerprint(fpr).protocol(GpgME::OpenPGP).keyListMode(GpgME::Local | GpgME::Signatures);
    b.subkey().capabilities("sc").timestamp(1709640000);
    const QByteArray userID = QByteArray(name) + " <" + email + '>';
    Test::UserIDBuilder uid = b.userID(userID.constData()).name(name).email(email);
    for (const QString &role : signers) {
        const QByteArray keyID
            = role.isEmpty() ? QByteArray("0123456789ABCDEF") : QByteArray(Test::fixtureKey(role).keyID());
        uid.signature(keyID.constData()).status(GPG_ERR_NO_PUBKEY).signerUserID("Signer <signer@example.net>");
    }
    return b.key();
}

// A user ID a line, then its certifications as "signer: status" (sorted: the engine's order
// depends on the key IDs).
QStringList userIDLines(const QAbstractItemModel &model)
{
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex userID = model.index(row, 0);
        lines << userID.data().toString();
        QStringList certifications;
        for (int child = 0; child < model.rowCount(userID); ++child) {
            const QModelIndex certification = model.index(child, 0, userID);
            certifications << QStringLiteral("  ") + signerRole(certification.data(Qt::UserRole).value<const char *>())
                    + QStringLiteral(": ") + certification.siblingAtColumn(3).data().toString();
        }
        certifications.sort();
        lines << certifications;
    }
    return lines;
}

// Every key as the path of roles from its top-level issuer down to it.
void collectKeyPaths(
    const AbstractKeyListModel &model, const QModelIndex &parent, const QString &above, QStringList &paths)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QString path = above + Test::role(model.key(index));
        paths << path;
        collectKeyPaths(model, index, path + QLatin1Char('/'), paths);
    }
}

QStringList sorted(QStringList lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What the key lists show of the fixture home: every key under its issuer.
QStringList allKeyPaths(bool hierarchical)
{
    const QHash<QString, QString> issuer = {
        {QStringLiteral("x509-intermediate"), QStringLiteral("x509-root")},
        {QStringLiteral("x509-leaf"), QStringLiteral("x509-intermediate")},
        {QStringLiteral("x509-own"), QStringLiteral("x509-intermediate")},
    };
    QStringList paths;
    for (const auto &role : Test::fixtureRoles()) {
        QString path = role.role;
        for (QString up = issuer.value(role.role); hierarchical && !up.isEmpty(); up = issuer.value(up)) {
            path = up + QLatin1Char('/') + path;
        }
        paths << path;
    }
    return sorted(paths);
}

// One model stack as an application builds it, with a view on top that asks as a user sees it.
class Stack
{
public:
    Stack(Kind kind, Test::KeyArena &arena) : kind(kind)
    {
        keyA = certifiedKey(arena, "A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1", "Anna Certified", "anna@example.net",
            {QStringLiteral("own-ed25519"), QStringLiteral("revoked"), QStringLiteral("disabled"),
                QStringLiteral("expired"), QString()});
        keyB = certifiedKey(arena, "B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2", "Ben Certified", "ben@example.net",
            {QStringLiteral("own-rsa"), QStringLiteral("other-1")});
        switch (kind) {
        case UserIDs:
        case OwnCertifications:
            userIDs = std::make_unique<UserIDListModel>();
            top = userIDs.get();
            if (kind == OwnCertifications) {
                proxy = std::make_unique<UserIDListProxyModel>();
                proxy->setSourceModel(userIDs.get());
                top = proxy.get();
            }
            break;
        case FlatKeys:
            keys.reset(AbstractKeyListModel::createFlatKeyListModel());
            top = keys.get();
            break;
        case HierarchicalKeys:
            keys.reset(AbstractKeyListModel::createHierarchicalKeyListModel());
            top = keys.get();
            break;
        }
        testers = Test::testModelStack(top);
        view.setModel(top);
        view.show();
        if (keys) {
            resets = std::make_unique<ModelSignals>(keys.get());
        }
    }

    ~Stack()
    {
        view.setModel(nullptr);
        testers.clear();
    }

    void first()
    {
        if (proxy) {
            proxy->setShowOnlyOwnCertifications(true);
        }
        if (userIDs) {
            userIDs->setKey(keyA);
        } else {
            keys->useKeyCache(true, KeyList::AllCachedKeys);
        }
        view.expandAll();
    }

    void again()
    {
        if (userIDs) {
            userIDs->setKey(keyB);
        } else {
            keys->useKeyCache(true, KeyList::SecretKeysOnly);
        }
        view.expandAll();
        actedAgain = true;
    }

    QStringList shown() const
    {
        if (userIDs) {
            return userIDLines(*top);
        }
        QStringList paths;
        collectKeyPaths(*keys, {}, QString(), paths);
        return sorted(paths);
    }

    QStringList beforeListing() const
    {
        if (!userIDs) {
            return {};
        }
        if (proxy) {
            return {QStringLiteral("Anna Certified <anna@example.net>")};
        }
        const QString unknown = QStringLiteral("  %1: no public key");
        return {QStringLiteral("Anna Certified <anna@example.net>"), unknown.arg(QStringLiteral("disabled")),
            unknown.arg(QStringLiteral("expired")), unknown.arg(QStringLiteral("nobody")),
            unknown.arg(QStringLiteral("own-ed25519")), unknown.arg(QStringLiteral("revoked"))};
    }

    QStringList listed() const
    {
        switch (kind) {
        case UserIDs:
            if (actedAgain) {
                return {QStringLiteral("Ben Certified <ben@example.net>"), QStringLiteral("  other-1: unknown"),
                    QStringLiteral("  own-rsa: unknown")};
            }
            return {QStringLiteral("Anna Certified <anna@example.net>"), QStringLiteral("  disabled: key disabled"),
                QStringLiteral("  expired: key expired"), QStringLiteral("  nobody: no public key"),
                QStringLiteral("  own-ed25519: unknown"), QStringLiteral("  revoked: key revoked")};
        case OwnCertifications:
            if (actedAgain) {
                return {QStringLiteral("Ben Certified <ben@example.net>"), QStringLiteral("  own-rsa: unknown")};
            }
            return {QStringLiteral("Anna Certified <anna@example.net>"), QStringLiteral("  own-ed25519: unknown")};
        case FlatKeys:
        case HierarchicalKeys:
            if (actedAgain) {
                return {QStringLiteral("own-ed25519"), QStringLiteral("own-rsa"), QStringLiteral("x509-own")};
            }
            return allKeyPaths(kind == HierarchicalKeys);
        }
        return {};
    }

    const Kind kind;
    GpgME::Key keyA, keyB;
    std::unique_ptr<UserIDListModel> userIDs;
    std::unique_ptr<UserIDListProxyModel> proxy;
    std::unique_ptr<AbstractKeyListModel> keys;
    QAbstractItemModel *top = nullptr;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    QTreeView view;
    std::unique_ptr<ModelSignals> resets;
    bool actedAgain = false;
};

} // namespace

class CacheFollowingTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<KeyCache> cache;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(!Test::fixtureKeys().empty());
        cache = Test::fillKeyCache(Test::fixtureKeys());
    }

    void cleanupTestCase()
    {
        Test::emptyKeyCache(cache);
        Test::releaseFixtureKeys();
    }

    void cleanup()
    {
        Seams::resetAll();
        // No engine process may be starting when the next case (or the process's end) comes.
        QTRY_COMPARE_WITH_TIMEOUT(Seams::runningJobCount(), 0, Vemo::Test::scaledMs(30000));
    }

    void followTheKeyCache_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("situation");
        const std::pair<Kind, const char *> kinds[] = {
            {UserIDs, "user IDs"},
            {OwnCertifications, "own certifications"},
            {FlatKeys, "flat key list"},
            {HierarchicalKeys, "hierarchical key list"},
        };
        const std::pair<Situation, const char *> situations[] = {
            {NoCacheHeld, "no cache held"},
            {HeldNotListed, "held cache not listed"},
            {AgainFromTimer, "again from a zero-delay timer"},
            {AgainDuringListing, "again while the listing is delivered"},
            {NoListingJob, "no listing job can start"},
        };
        for (const auto &[kind, kindName] : kinds) {
            for (const auto &[situation, situationName] : situations) {
                QTest::addRow("%s, %s", kindName, situationName) << int(kind) << int(situation);
            }
        }
    }

    void followTheKeyCache()
    {
        QFETCH(int, kind);
        QFETCH(int, situation);
        Test::LogCapture log({QStringLiteral("org.travo.nimbe.libvemo")});
        Test::KeyArena arena;
        Test::WithoutCache without(cache, Test::fixtureKeys());
        QVERIFY(without.noCacheAlive());
        // A cache let go at a listing's end goes in the next turn of the event loop; it must be
        // gone before the test takes its own again.
        const auto drain = qScopeGuard([] { QCoreApplication::sendPostedEvents(); });
        std::shared_ptr<KeyCache> held;
        if (situation != NoCacheHeld) {
            held = KeyCache::mutableInstance();
            QVERIFY(!held->initialized());
        }
        if (situation == AgainDuringListing) {
            Seams::setHoldJobs(true);
        }
        if (situation == NoListingJob) {
            Seams::setBackendDisabled(GpgME::OpenPGP, true);
            Seams::setBackendDisabled(GpgME::CMS, true);
            // Known to the cache, yet not listed.
            held->insert(Test::fixtureKeys());
        }
        // A wait for the cache would run a nested loop: this ends it, and the case fails.
        bool waited = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [&] {
            waited = true;
            Seams::setHoldJobs(false);
            Seams::releaseHeldJobs();
        });
        watchdog.start(Vemo::Test::scaledMs(20000));
        const int jobsBefore = Seams::startedJobCount();

        auto stack = std::make_unique<Stack>(Kind(kind), arena);
        QTimer againTimer;
        againTimer.setSingleShot(true);
        connect(&againTimer, &QTimer::timeout, this, [&stack] { stack->again(); });
        if (situation == AgainFromTimer) {
            againTimer.start(0);
        }
        stack->first();
        // Not owning: tells whether anybody holds the cache the stack follows.
        const std::weak_ptr<KeyCache> followed = KeyCache::mutableInstance();
        QVERIFY2(!waited && !log.contains(waitLine), "the first call waited for the key cache");
        QCOMPARE(stack->shown(), stack->beforeListing());

        if (situation == AgainDuringListing) {
            QTRY_COMPARE_WITH_TIMEOUT(Seams::heldJobCount(), 2, Vemo::Test::scaledMs(30000));
            const std::shared_ptr<KeyCache> listing = KeyCache::mutableInstance();
            connect(
                listing.get(), &KeyCache::keysMayHaveChanged, stack->top, [&stack] { stack->again(); },
                Qt::SingleShotConnection);
            Seams::releaseHeldJobs();
        }
        QTRY_COMPARE_WITH_TIMEOUT(stack->shown(), stack->listed(), Vemo::Test::scaledMs(30000));
        QVERIFY(!waited);
        QCOMPARE(log.count(waitLine), 0);
        // One listing for everybody, and none when no job can start (OpenPGP and S/MIME, a job each).
        QCOMPARE(Seams::startedJobCount() - jobsBefore, situation == NoListingJob ? 0 : 2);
        if (stack->resets) {
            QCOMPARE(stack->resets->resets.count(), 1);
        }

        if (situation == NoCacheHeld) {
            // Following the cache holds it (the key lists, the proxy while it filters); waiting
            // for a listing only until the listing's end.
            if (stack->keys || stack->proxy) {
                QVERIFY(!followed.expired());
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(followed.expired(), Vemo::Test::scaledMs(30000));
            }
            stack.reset();
            QTRY_VERIFY_WITH_TIMEOUT(followed.expired(), Vemo::Test::scaledMs(30000));
        }
    }

    // The selection combos follow the cache through the flat model: their loading entry goes
    // also when the listing ends without a change of keys.
    void combosSettleWhenNoListingJobCanStart_data()
    {
        QTest::addColumn<bool>("userIDs");
        QTest::newRow("key selection combo") << false;
        QTest::newRow("user-ID selection combo") << true;
    }

    void combosSettleWhenNoListingJobCanStart()
    {
        QFETCH(bool, userIDs);
        Test::WithoutCache without(cache, Test::fixtureKeys());
        const auto drain = qScopeGuard([] { QCoreApplication::sendPostedEvents(); });
        std::shared_ptr<KeyCache> held = KeyCache::mutableInstance();
        QVERIFY(!held->initialized());
        Seams::setBackendDisabled(GpgME::OpenPGP, true);
        Seams::setBackendDisabled(GpgME::CMS, true);
        held->insert(Test::fixtureKeys());

        std::unique_ptr<QWidget> widget;
        QComboBox *box = nullptr;
        if (userIDs) {
            auto combo = std::make_unique<UserIDSelectionCombo>(false);
            box = combo->combo();
            widget = std::move(combo);
        } else {
            auto combo = std::make_unique<KeySelectionCombo>(false);
            box = combo.get();
            widget = std::move(combo);
        }
        const auto testers = Test::testModelStack(box->model());
        QSignalSpy finished(widget.get(), SIGNAL(keyListingFinished()));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Vemo::Test::scaledMs(30000));
        QVERIFY(held->initialized());
        QCOMPARE(box->findText(QStringLiteral("Loading keys ...")), -1);
        QVERIFY(widget->isEnabled());
        QVERIFY(box->count() >= int(Test::fixtureRoles().size()));
    }
};

QTEST_MAIN(CacheFollowingTest)
#include "tst_cachefollowing.moc"
