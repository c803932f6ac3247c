// The key resolver over the fixture home as a mail client uses it: one start(), one keysResolved(),
// the approval dialog answered as a user answers it, and result() read back. gpg.conf gets the
// engine groups crew@example.net {other-2, other-1} and Band@Example.NET {other-2} (members the
// resolution turns down) and eve@example.net {other-2} (named like the address of an expired key).

#include <Vemo/selection/keyresolver.h>

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/useridaddress_p.h>
#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/selection/keyresolvercore.h>
#include <Vemo/selection/keyselectioncombo.h>
#include <Vemo/selection/newkeyapprovaldialog.h>

#include "comboinput.h"
#include "support/fixturekeys.h"
#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gpgme++/key.h>

#include <memory>
#include <random>

using namespace Vemo;

namespace {

QStringList roles(const std::vector<GpgME::Key> &keys)
{
    QStringList result;
    for (const GpgME::Key &key : keys) {
        result << Test::role(key);
    }
    return result;
}

// "protocol | sign: roles | address: roles | ..."
QString describe(const KeyResolver::Solution &solution)
{
    QStringList parts {
        QString::number(solution.protocol), QStringLiteral("sign: ") + roles(solution.signingKeys).join(',')};
    for (auto it = solution.encryptionKeys.cbegin(); it != solution.encryptionKeys.cend(); ++it) {
        parts << it.key() + QStringLiteral(": ") + roles(it.value()).join(',');
    }
    return parts.join(QStringLiteral(" | "));
}

QList<NewKeyApprovalDialog *> shownDialogs(const QWidget &parent)
{
    QList<NewKeyApprovalDialog *> result;
    for (NewKeyApprovalDialog *dialog : parent.findChildren<NewKeyApprovalDialog *>()) {
        if (dialog->isVisible()) {
            result << dialog;
        }
    }
    return result;
}

// The one shown dialog, with a spy on the first listing of each of its combos; take it right after
// the dialog opened, before the event loop runs.
class OpenedDialog
{
public:
    explicit OpenedDialog(const QWidget &parent)
    {
        const auto dialogs = shownDialogs(parent);
        if (dialogs.size() != 1) {
            qWarning() << "expected one shown dialog, found" << dialogs.size();
            return;
        }
        dialog = dialogs[0];
        for (KeySelectionCombo *combo : dialog->findChildren<KeySelectionCombo *>()) {
            spies.push_back(std::make_unique<QSignalSpy>(combo, &KeySelectionCombo::keyListingFinished));
        }
    }

    // The dialog once every combo has listed.
    NewKeyApprovalDialog *settled() const
    {
        for (const auto &spy : spies) {
            if (!QTest::qWaitFor([&spy]() { return spy->count() > 0; }, Vemo::Test::scaledMs(30000))) {
                return nullptr;
            }
        }
        return dialog;
    }

private:
    QPointer<NewKeyApprovalDialog> dialog;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

NewKeyApprovalDialog *settledDialog(const QWidget &parent)
{
    return OpenedDialog(parent).settled();
}

void clickButton(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(which), Qt::LeftButton);
}

// Clicks the dialog's radio button of that name on its round mark (the rest of the button's width
// is not its click area).
void clickRadio(QDialog *dialog, const char *name)
{
    auto radio = dialog->findChild<QAbstractButton *>(QLatin1String(name));
    QVERIFY(radio && radio->isVisible());
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(4, radio->height() / 2));
    QVERIFY(radio->isChecked());
}

QList<KeySelectionCombo *> combosFor(const QDialog &dialog, const QString &objectName, const QString &address)
{
    QList<KeySelectionCombo *> result;
    for (KeySelectionCombo *combo : dialog.findChildren<KeySelectionCombo *>(objectName)) {
        if (combo->property("address").toString() == address && combo->isVisibleTo(&dialog)) {
            result << combo;
        }
    }
    return result;
}

// The mailbox a row's address names; empty for no sender, a blank one or a name alone.
std::string mailboxOf(const QString &address)
{
    return GpgME::UserID::addrSpecFromString(address.toUtf8().constData());
}

// Whether a user ID of the key that still counts holds the row's address; no key holds none.
bool hasMailbox(const GpgME::Key &key, const QString &address)
{
    const std::string mailbox = mailboxOf(address);
    return !mailbox.empty() && keyHoldsAddress(key, std::string_view(mailbox));
}

using Args = QList<QVariant>;
const Args resolved {true, false};
const Args cancelled {false, false};

// What happens while a resolution waits for the cache's first listing.
enum Meanwhile {
    Nothing,
    ResolverGoes,
    ParentGoes,
    StartAgain,
};

} // namespace

class KeyResolverTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<const KeyCache> cache;
    std::unique_ptr<QWidget> parent;

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qRegisterMetaType<GpgME::Key>();
        QFile conf(qEnvironmentVariable("GNUPGHOME") + QStringLiteral("/gpg.conf"));
        QVERIFY(conf.open(QIODevice::Append));
        conf.write("group crew@example.net=" + Test::fingerprint(QStringLiteral("other-2")) + "\n");
        conf.write("group crew@example.net=" + Test::fingerprint(QStringLiteral("other-1")) + "\n");
        conf.write("group eve@example.net=" + Test::fingerprint(QStringLiteral("other-2")) + "\n");
        conf.write("group Band@Example.NET=" + Test::fingerprint(QStringLiteral("other-2")) + "\n");
        conf.close();
        // As a mail client does: addresses may name key groups.
        const auto cache = KeyCache::mutableInstance();
        cache->setGroupsEnabled(true);
        this->cache = cache;
        // The resolutions below run on a listed cache, as they do in a running mail client.
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        cache->reload();
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
    }

    void init() { parent = std::make_unique<QWidget>(); }

    void cleanup()
    {
        parent.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase() { cache.reset(); }

    void nothingToSignOrEncrypt()
    {
        KeyResolver resolver(false, false, GpgME::UnknownProtocol, true);
        resolver.setSender(QStringLiteral("alice@example.org"));
        QSignalSpy spy(&resolver, &KeyResolver::keysResolved);
        resolver.start(true, parent.get());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0), Args({true, true}));
        QVERIFY(parent->findChildren<NewKeyApprovalDialog *>().isEmpty());
        QCOMPARE(describe(resolver.result()), QStringLiteral("2 | sign: "));
    }

    // All found, no approval asked for: the answer comes before start() returns, with the
    // resolution's own preferred keys.
    void resolvedWithoutApproval()
    {
        const QString sender = QStringLiteral("alice@example.org");
        const QStringList recipients {QStringLiteral("Trent <trent@example.net>"), QStringLiteral("mary@example.net")};
        KeyResolver resolver(true, true, GpgME::OpenPGP, false);
        resolver.setSender(sender);
        resolver.setRecipients(recipients);
        QSignalSpy spy(&resolver, &KeyResolver::keysResolved);
        resolver.start(false, parent.get());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0), resolved);
        QVERIFY(parent->findChildren<NewKeyApprovalDialog *>().isEmpty());

        KeyResolverCore core(true, true, GpgME::OpenPGP);
        core.setAllowMixedProtocols(false);
        core.setSender(sender);
        core.setRecipients(recipients);
        const auto expected = core.resolve();
        QVERIFY(expected.flags & KeyResolverCore::AllResolved);
        QCOMPARE(describe(resolver.result()), describe(expected.solution));
        QCOMPARE(describe(resolver.result()),
            QStringLiteral("0 | sign: own-ed25519 | alice@example.org: own-ed25519 | mary@example.net: marginal | "
                           "trent@example.net: full"));
    }

    // Approval asked for although all was found: OK stores the dialog's choice, a later Cancel
    // leaves it as it was.
    void approvalOkThenCancel()
    {
        KeyResolver resolver(false, true, GpgME::OpenPGP, false);
        resolver.setSender(QStringLiteral("shared@example.org"));
        QSignalSpy spy(&resolver, &KeyResolver::keysResolved);
        resolver.start(true, parent.get());
        QCOMPARE(spy.count(), 0);
        NewKeyApprovalDialog *dialog = settledDialog(*parent);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);

        // Both own keys carry the address; the user takes the one not preselected.
        const auto signing = combosFor(*dialog, QStringLiteral("signing key"), QStringLiteral("shared@example.org"));
        QCOMPARE(signing.size(), 1);
        const QString preselected = Test::role(signing[0]->currentKey());
        const QString other
            = preselected == QLatin1String("own-rsa") ? QStringLiteral("own-ed25519") : QStringLiteral("own-rsa");
        signing[0]->setCurrentKey(Test::fixtureKey(other));
        QCOMPARE(Test::role(signing[0]->currentKey()), other);
        clickButton(dialog, QDialogButtonBox::Ok);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0), resolved);
        QCOMPARE(describe(resolver.result()), QStringLiteral("0 | sign: ") + other);

        resolver.start(true, parent.get());
        dialog = settledDialog(*parent);
        QVERIFY(dialog);
        clickButton(dialog, QDialogButtonBox::Cancel);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1), Args({false, false}));
        QCOMPARE(describe(resolver.result()), QStringLiteral("0 | sign: ") + other);
    }

    // Trent has only an OpenPGP key, the leaf user only a certificate: the user picks S/MIME.
    void approvalWithProtocolSwitch()
    {
        KeyResolver resolver(true, true, GpgME::UnknownProtocol, false);
        resolver.setSender(QStringLiteral("olivia@example.org"));
        resolver.setRecipients({QStringLiteral("trent@example.net"), QStringLiteral("Leaf.User@Example.ORG")});
        QSignalSpy spy(&resolver, &KeyResolver::keysResolved);
        resolver.start(false, parent.get());
        QCOMPARE(spy.count(), 0);
        NewKeyApprovalDialog *dialog = settledDialog(*parent);
        QVERIFY(dialog);

        QVERIFY(!dialog->findChild<QAbstractButton *>(QStringLiteral("both protocols button")));
        clickRadio(dialog, "smime button");
        const auto trent = combosFor(*dialog, QStringLiteral("encryption key"), QStringLiteral("trent@example.net"));
        QCOMPARE(trent.size(), 1);
        QVERIFY(trent[0]->currentKey().isNull());
        clickButton(dialog, QDialogButtonBox::Ok);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0), resolved);
        // Trent has no key in S/MIME; he stays in the result, without keys, for the caller to see.
        QCOMPARE(describe(resolver.result()),
            QStringLiteral("1 | sign: x509-own | leaf.user@example.org: x509-leaf | olivia@example.org: x509-own | "
                           "trent@example.net: "));
    }

    // Overrides that contradict the format: every recipient still reaches the dialog and the
    // result, and the error holds until the caller changes the overrides.
    void resolutionErrorKeepsEveryRecipient()
    {
        KeyResolver resolver(true, false, GpgME::OpenPGP, false);
        resolver.setSender(QStringLiteral("alice@example.org"));
        resolver.setRecipients({QStringLiteral("trent@example.net")});
        resolver.setOverrideKeys({{GpgME::UnknownProtocol,
            {{QStringLiteral("trent@example.net"),
                {QString::fromLatin1(Test::fingerprint(QStringLiteral("x509-leaf")))}}}}});
        QSignalSpy spy(&resolver, &KeyResolver::keysResolved);
        for (int round = 0; round < 2; ++round) {
            resolver.start(false, parent.get());
            QCOMPARE(spy.count(), round);
            NewKeyApprovalDialog *dialog = settledDialog(*parent);
            QVERIFY(dialog);
            QCOMPARE(
                combosFor(*dialog, QStringLiteral("encryption key"), QStringLiteral("trent@example.net")).size(), 1);
            clickButton(dialog, QDialogButtonBox::Ok);
            QCOMPARE(spy.count(), round + 1);
            QCOMPARE(spy.at(round), resolved);
            QCOMPARE(describe(resolver.result()),
                QStringLiteral("0 | sign:  | alice@example.org: own-ed25519 | trent@example.net: full"));
        }
    }

    // Mixing allowed, the dialog opens on both protocols with every recipient on their own key
    // (or their override); the user switches to S/MIME, to OpenPGP and back to both: every key
    // comes back, none is lost on the way to the result.
    void mixedProtocolSwitchKeepsTheKeys_data()
    {
        QTest::addColumn<QString>("bobOverride"); // bob's common override, if he is a recipient
        QTest::addColumn<QString>("expected");

        const QString found = QStringLiteral(
            "2 | sign: own-ed25519 | alice@example.org: own-ed25519 | %1leaf.user@example.org: x509-leaf | "
            "trent@example.net: full");
        QTest::newRow("found by address") << QString() << found.arg(QString());
        QTest::newRow("override with bob's key") << "other-1" << found.arg("bob@example.net: other-1 | ");
        QTest::newRow("override with carol's key") << "other-2" << found.arg("bob@example.net: other-2 | ");
    }

    void mixedProtocolSwitchKeepsTheKeys()
    {
        QFETCH(QString, bobOverride);
        QFETCH(QString, expected);

        KeyResolver resolver(true, true, GpgME::UnknownProtocol, true);
        resolver.setSender(QStringLiteral("alice@example.org"));
        QStringList recipients {QStringLiteral("trent@example.net"), QStringLiteral("Leaf.User@Example.ORG")};
        if (!bobOverride.isEmpty()) {
            recipients << QStringLiteral("bob@example.net");
            resolver.setOverrideKeys({{GpgME::UnknownProtocol,
                {{QStringLiteral("bob@example.net"), {QString::fromLatin1(Test::fingerprint(bobOverride))}}}}});
        }
        resolver.setRecipients(recipients);
        QSignalSpy spy(&resolver, &KeyResolver::keysResolved);
        resolver.start(false, parent.get());
        NewKeyApprovalDialog *dialog = settledDialog(*parent);
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QAbstractButton *>(QStringLiteral("both protocols button"))->isChecked());

        // Who has which key while a protocol is shown.
        const auto shown = [dialog, &recipients]() {
            QStringList result;
            for (const QString &recipient : std::as_const(recipients)) {
                const auto combos = combosFor(*dialog, QStringLiteral("encryption key"), recipient.toLower());
                result << recipient.toLower() + QStringLiteral(": ")
                        + (combos.size() == 1 && !combos[0]->currentKey().isNull() ? Test::role(combos[0]->currentKey())
                                                                                   : QString());
            }
            return result.join(QStringLiteral(", "));
        };
        const QString bob = bobOverride.isEmpty() ? QString() : QStringLiteral(", bob@example.net: ");
        const QList<std::pair<const char *, QString>> rounds {
            {"smime button", "trent@example.net: , leaf.user@example.org: x509-leaf" + bob},
            {"openpgp button", "trent@example.net: full, leaf.user@example.org: " + bob + bobOverride},
            {"both protocols button", "trent@example.net: full, leaf.user@example.org: x509-leaf" + bob + bobOverride},
        };
        for (const auto &[button, keys] : rounds) {
            clickRadio(dialog, button);
            QCOMPARE(shown(), keys);
        }

        clickButton(dialog, QDialogButtonBox::Ok);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0), resolved);
        QCOMPARE(describe(resolver.result()), expected);
    }

    // Without mixing, common overrides of both protocols are a resolution error: the dialog opens
    // with a protocol checked and every recipient without a key. The result holds only keys of
    // the protocol it names, at once and after the user switches.
    void resolutionErrorResultHasOneProtocol()
    {
        KeyResolver resolver(true, true, GpgME::UnknownProtocol, false);
        resolver.setSender(QStringLiteral("alice@example.org"));
        resolver.setRecipients({QStringLiteral("trent@example.net"), QStringLiteral("Leaf.User@Example.ORG")});
        resolver.setOverrideKeys({{GpgME::UnknownProtocol,
            {{QStringLiteral("trent@example.net"), {QString::fromLatin1(Test::fingerprint(QStringLiteral("full")))}},
                {QStringLiteral("leaf.user@example.org"),
                    {QString::fromLatin1(Test::fingerprint(QStringLiteral("x509-leaf")))}}}}});
        QSignalSpy spy(&resolver, &KeyResolver::keysResolved);

        const QList<std::pair<const char *, QString>> rounds {
            {nullptr,
                "0 | sign: own-ed25519 | alice@example.org: own-ed25519 | leaf.user@example.org:  | "
                "trent@example.net: full"},
            {"smime button",
                "1 | sign:  | alice@example.org:  | leaf.user@example.org: x509-leaf | trent@example.net: "},
        };
        for (int round = 0; round < rounds.size(); ++round) {
            const auto &[button, expected] = rounds[round];
            resolver.start(false, parent.get());
            NewKeyApprovalDialog *dialog = settledDialog(*parent);
            QVERIFY(dialog);
            if (button) {
                clickRadio(dialog, button);
            }
            clickButton(dialog, QDialogButtonBox::Ok);
            QCOMPARE(spy.count(), round + 1);
            QCOMPARE(spy.at(round), resolved);
            QCOMPARE(describe(resolver.result()), expected);
        }
    }

    // Recipients that are no addresses are shown without a key and come back without one.
    void recipientsWithoutAddress()
    {
        KeyResolver resolver(true, false, GpgME::OpenPGP, false);
        resolver.setSender(QStringLiteral("alice@example.org"));
        const QStringList strange {
            QStringLiteral("debian.org"), QStringLiteral("@example.net"), QStringLiteral("\"quoted\"@example.org")};
        resolver.setRecipients(strange);
        QSignalSpy spy(&resolver, &KeyResolver::keysResolved);
        resolver.start(false, parent.get());
        QCOMPARE(spy.count(), 0);
        NewKeyApprovalDialog *dialog = settledDialog(*parent);
        QVERIFY(dialog);
        for (const QString &recipient : strange) {
            const auto combos = combosFor(*dialog, QStringLiteral("encryption key"), recipient);
            QCOMPARE(combos.size(), 1);
            // "@example.net" is in many user IDs, none of them the recipient's.
            QVERIFY2(combos[0]->currentKey().isNull(), qPrintable(recipient));
        }
        clickButton(dialog, QDialogButtonBox::Ok);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(describe(resolver.result()),
            QStringLiteral("0 | sign:  | \"quoted\"@example.org:  | @example.net:  | alice@example.org: own-ed25519 | "
                           "debian.org: "));
    }

    // A dialog still open when the next resolution needs none gives no second answer.
    void startEndsTheOpenDialog()
    {
        KeyResolver resolver(false, true, GpgME::OpenPGP, false);
        resolver.setSender(QStringLiteral("alice@example.org"));
        QSignalSpy spy(&resolver, &KeyResolver::keysResolved);
        resolver.start(true, parent.get());
        const QPointer<NewKeyApprovalDialog> first = settledDialog(*parent);
        QVERIFY(first);
        resolver.start(false, parent.get());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0), resolved);
        QVERIFY(!first || !first->isVisible());
        if (first) {
            first->accept();
        }
        QCOMPARE(spy.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!first, Vemo::Test::scaledMs(30000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(describe(resolver.result()), QStringLiteral("0 | sign: own-ed25519"));
    }

    // An unresolved address named like a key group shows the group's keys by name; one that has
    // a key of its own (even an unusable one) does not.
    void unresolvedGroups()
    {
        KeyResolver resolver(true, false, GpgME::OpenPGP, false);
        resolver.setSender(QStringLiteral("alice@example.org"));
        resolver.setRecipients({QStringLiteral("crew@example.net"), QStringLiteral("eve@example.net"),
            QStringLiteral("band@example.net")});
        resolver.start(false, parent.get());
        NewKeyApprovalDialog *dialog = settledDialog(*parent);
        QVERIFY(dialog);

        QStringList crew;
        for (const KeySelectionCombo *combo :
            combosFor(*dialog, QStringLiteral("encryption key"), QStringLiteral("crew@example.net"))) {
            crew << Test::role(combo->currentKey());
        }
        QCOMPARE(crew, QStringList({"other-1", "other-2"}));
        // Group names are matched as the resolution matches them, letter case aside.
        const auto band = combosFor(*dialog, QStringLiteral("encryption key"), QStringLiteral("band@example.net"));
        QCOMPARE(band.size(), 1);
        QCOMPARE(Test::role(band[0]->currentKey()), QStringLiteral("other-2"));
        const auto eve = combosFor(*dialog, QStringLiteral("encryption key"), QStringLiteral("eve@example.net"));
        QCOMPARE(eve.size(), 1);
        QVERIFY(eve[0]->defaultKey(GpgME::OpenPGP).isEmpty());
        QVERIFY(Test::role(eve[0]->currentKey()) != QLatin1String("other-2"));
    }

    // A second start() replaces the open dialog without a signal for it, also from within the
    // handler of the first dialog's answer.
    void startAgain()
    {
        KeyResolver resolver(false, true, GpgME::OpenPGP, false);
        resolver.setSender(QStringLiteral("alice@example.org"));
        QSignalSpy spy(&resolver, &KeyResolver::keysResolved);
        resolver.start(true, parent.get());
        const QPointer<NewKeyApprovalDialog> first = settledDialog(*parent);
        QVERIFY(first);
        resolver.start(true, parent.get());
        QVERIFY(!first || !first->isVisible());
        const QPointer<NewKeyApprovalDialog> second = settledDialog(*parent);
        QVERIFY(second);
        QTRY_VERIFY_WITH_TIMEOUT(!first, Vemo::Test::scaledMs(30000));
        QCOMPARE(spy.count(), 0);

        int restarts = 0;
        connect(&resolver, &KeyResolver::keysResolved, this, [&]() {
            if (restarts++ == 0) {
                resolver.start(true, parent.get());
            }
        });
        clickButton(second, QDialogButtonBox::Cancel);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0), Args({false, false}));
        QCOMPARE(restarts, 1);
        const QPointer<NewKeyApprovalDialog> third = settledDialog(*parent);
        QVERIFY(third && third != second);
        QTRY_VERIFY_WITH_TIMEOUT(!second, Vemo::Test::scaledMs(30000));
        clickButton(third, QDialogButtonBox::Ok);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1), resolved);
        QCOMPARE(describe(resolver.result()), QStringLiteral("0 | sign: own-ed25519"));
    }

    // The dialog belongs to the caller's widget as well: when that goes first, the resolver must
    // not delete the dialog a second time.
    void parentGoesFirst()
    {
        auto resolver = std::make_unique<KeyResolver>(false, true, GpgME::OpenPGP, false);
        resolver->setSender(QStringLiteral("alice@example.org"));
        resolver->start(true, parent.get());
        const QPointer<NewKeyApprovalDialog> dialog = settledDialog(*parent);
        QVERIFY(dialog);
        parent.reset();
        QVERIFY(!dialog);
        resolver.reset();
    }

    // On a cache that has not listed yet, start() returns at once (no nested wait, so nothing can
    // go from under it) and the resolution goes on at the listing's end: one outcome, none from a
    // resolver that went, a cancel when nobody is left to approve. Each case lets go of the test's
    // listed cache and takes a new one, which it lists.
    void waitsForTheFirstListingWithoutBlocking_data()
    {
        QTest::addColumn<bool>("showApproval");
        QTest::addColumn<int>("meanwhile");
        QTest::addColumn<QList<Args>>("outcomes");
        QTest::newRow("all found") << false << int(Nothing) << QList<Args> {resolved};
        QTest::newRow("approval") << true << int(Nothing) << QList<Args> {resolved};
        QTest::newRow("resolver deleted") << true << int(ResolverGoes) << QList<Args> {};
        QTest::newRow("parent deleted, approval") << true << int(ParentGoes) << QList<Args> {cancelled};
        QTest::newRow("parent deleted, nothing to approve") << false << int(ParentGoes) << QList<Args> {resolved};
        QTest::newRow("started again") << true << int(StartAgain) << QList<Args> {resolved};
    }

    void waitsForTheFirstListingWithoutBlocking()
    {
        QFETCH(bool, showApproval);
        QFETCH(int, meanwhile);
        QFETCH(QList<Args>, outcomes);
        const std::weak_ptr<const KeyCache> listed = cache;
        cache.reset();
        QVERIFY(listed.expired());
        const std::shared_ptr<KeyCache> fresh = KeyCache::mutableInstance();
        fresh->setGroupsEnabled(true);
        cache = fresh;
        QVERIFY(!fresh->initialized());

        Test::LogCapture log({QStringLiteral("org.travo.nimbe.libvemo")});
        QSignalSpy done(fresh.get(), &KeyCache::keyListingDone);
        auto resolver = std::make_unique<KeyResolver>(true, true, GpgME::OpenPGP, false);
        resolver->setSender(QStringLiteral("alice@example.org"));
        resolver->setRecipients({QStringLiteral("Trent <trent@example.net>"), QStringLiteral("mary@example.net")});
        resolver->setSigningKeys({QString::fromLatin1(Test::fingerprint(QStringLiteral("own-ed25519")))});
        QList<Args> seen;
        connect(resolver.get(), &KeyResolver::keysResolved, this,
            [&seen](bool success, bool unencrypted) { seen << Args {success, unencrypted}; });
        resolver->start(showApproval, parent.get());
        switch (meanwhile) {
        case ResolverGoes:
            resolver.reset();
            break;
        case ParentGoes:
            parent.reset();
            break;
        case StartAgain:
            resolver->start(false, parent.get());
            break;
        }
        QVERIFY(!log.contains(QStringLiteral("Waiting for keycache.")));
        QCOMPARE(done.count(), 0);
        QCOMPARE(seen, QList<Args>());
        if (parent) {
            QCOMPARE(shownDialogs(*parent).size(), 0);
        }

        // Right after the resolution's own handler of the listing's end, before the event loop
        // runs on: the moment to catch the dialog's combos before they list.
        std::unique_ptr<OpenedDialog> opened;
        connect(
            fresh.get(), &KeyCache::keyListingDone, this,
            [&] {
                if (parent && !shownDialogs(*parent).isEmpty()) {
                    opened = std::make_unique<OpenedDialog>(*parent);
                }
            },
            Qt::SingleShotConnection);
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        if (meanwhile == Nothing && showApproval) {
            QCOMPARE(seen, QList<Args>());
            QVERIFY(opened);
            NewKeyApprovalDialog *dialog = opened->settled();
            QVERIFY(dialog);
            QCOMPARE(dialog->parentWidget(), parent.get());
            clickButton(dialog, QDialogButtonBox::Ok);
        } else {
            QVERIFY(!opened);
        }
        QTRY_COMPARE_WITH_TIMEOUT(seen, outcomes, Vemo::Test::scaledMs(30000));
        QTest::qWait(Vemo::Test::scaledMs(50));
        QCOMPARE(seen, outcomes);
        QVERIFY(!log.contains(QStringLiteral("Waiting for keycache.")));
        if (resolver && outcomes == QList<Args> {resolved}) {
            QCOMPARE(describe(resolver->result()),
                QStringLiteral("0 | sign: own-ed25519 | alice@example.org: own-ed25519 | mary@example.net: marginal | "
                               "trent@example.net: full"));
        }
    }

    // Nobody has a key: "Show All" on the row lists every key, and OK still sends nobody none.
    void showAllChoosesNoKey_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("mixed");
        QTest::newRow("OpenPGP") << int(GpgME::OpenPGP) << false;
        QTest::newRow("S/MIME") << int(GpgME::CMS) << false;
        QTest::newRow("open") << int(GpgME::UnknownProtocol) << false;
        QTest::newRow("open, mixed") << int(GpgME::UnknownProtocol) << true;
    }

    void showAllChoosesNoKey()
    {
        QFETCH(int, format);
        QFETCH(bool, mixed);
        const QString nobody = QStringLiteral("nobody@example.com");
        KeyResolver resolver(true, false, GpgME::Protocol(format), mixed);
        resolver.setSender(QStringLiteral("olivia@example.org"));
        resolver.setRecipients({nobody});
        QSignalSpy spy(&resolver, &KeyResolver::keysResolved);
        resolver.start(true, parent.get());
        NewKeyApprovalDialog *dialog = settledDialog(*parent);
        QVERIFY(dialog);
        for (KeySelectionCombo *combo : combosFor(*dialog, QStringLiteral("encryption key"), nobody)) {
            QCOMPARE(combo->currentKey().isNull(), true);
            Test::clickFilterButton(combo);
            QVERIFY(combo->idFilter().isEmpty());
            QVERIFY(combo->currentKey().isNull());
        }
        clickButton(dialog, QDialogButtonBox::Ok);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0), resolved);
        QVERIFY(resolver.result().encryptionKeys.value(nobody).empty());
    }

    // Random user walks through resolver dialogs: picks ("No key" among them), filter clicks and
    // protocol switches, key cache refreshes, OK at the end. After every step no row holds a key that is neither its
    // address's own, one the resolution gave the address, nor the user's last pick in that row;
    // the accepted result neither. Senders include none, a blank one and a name without an
    // address, whose rows hold no key by address and offer no key pair to make.
    // VEMO_TEST_SEED picks other walks, VEMO_APPROVAL_WALKS more.
    void randomUserWalks()
    {
        const unsigned int seed
            = qEnvironmentVariableIsSet("VEMO_TEST_SEED") ? qEnvironmentVariableIntValue("VEMO_TEST_SEED") : 46;
        const int walks = qEnvironmentVariableIsSet("VEMO_APPROVAL_WALKS")
            ? qEnvironmentVariableIntValue("VEMO_APPROVAL_WALKS")
            : 16;
        qInfo() << "seed" << seed;
        std::mt19937 random(seed);
        const auto below = [&random](int n) { return int(random() % unsigned(n)); };
        const QStringList pool {"alice@example.org", "olivia@example.org", "shared@example.org", "bob@example.net",
            "carol@example.net", "eve@example.net", "dave@example.net", "sam@example.net", "trent@example.net",
            "mary@example.net", "leaf.user@example.org", "user@example.org", "nobody@example.com"};
        // A null sender is none set at all.
        const QStringList senders {QStringLiteral("alice@example.org"), QStringLiteral("olivia@example.org"),
            QStringLiteral("shared@example.org"), QString(), QStringLiteral("  "), QStringLiteral("A Name"),
            QStringLiteral("Alice <alice@example.org>"), QStringLiteral("<olivia@example.org>"),
            QStringLiteral("ALICE@Example.ORG"), QStringLiteral("<>"), QStringLiteral("A <b> Name")};
        const GpgME::Protocol formats[] = {GpgME::OpenPGP, GpgME::CMS, GpgME::UnknownProtocol};
        int accepted = 0;
        for (int walk = 0; walk < walks; ++walk) {
            const GpgME::Protocol format = formats[below(3)];
            const bool mixed = below(2);
            const bool sign = below(2);
            const QString sender = senders[below(senders.size())];
            QStringList recipients;
            for (int i = 0, n = 1 + below(4); i < n; ++i) {
                recipients << pool[below(pool.size())];
            }
            const QString what = QStringLiteral("walk %1: format %2, mixed %3, sign %4, %5 to %6")
                                     .arg(walk)
                                     .arg(int(format))
                                     .arg(mixed)
                                     .arg(sign)
                                     .arg(sender.isNull() ? QStringLiteral("(no sender)")
                                                          : QLatin1Char('"') + sender + QLatin1Char('"'),
                                         recipients.join(QLatin1Char(',')));

            // What the resolution gives each address, worked out alike without a dialog.
            KeyResolverCore core(true, sign, format);
            core.setAllowMixedProtocols(mixed);
            if (!sender.isNull()) {
                core.setSender(sender);
            }
            core.setRecipients(recipients);
            const KeyResolverCore::Result resolution = core.resolve();
            QMap<QString, QSet<QByteArray>> given;
            for (const KeyResolver::Solution *solution : {&resolution.solution, &resolution.alternative}) {
                for (auto it = solution->encryptionKeys.cbegin(); it != solution->encryptionKeys.cend(); ++it) {
                    for (const GpgME::Key &key : it.value()) {
                        given[it.key()].insert(key.primaryFingerprint());
                    }
                }
                for (const GpgME::Key &key : solution->signingKeys) {
                    given[QStringLiteral("sign ") + core.normalizedSender()].insert(key.primaryFingerprint());
                }
            }

            KeyResolver resolver(true, sign, format, mixed);
            if (!sender.isNull()) {
                resolver.setSender(sender);
            }
            resolver.setRecipients(recipients);
            QSignalSpy spy(&resolver, &KeyResolver::keysResolved);
            resolver.start(true, parent.get());
            if (spy.count() > 0) {
                continue;
            }
            NewKeyApprovalDialog *dialog = settledDialog(*parent);
            QVERIFY2(dialog, qPrintable(what));
            const QList<KeySelectionCombo *> combos = dialog->findChildren<KeySelectionCombo *>();
            QHash<const KeySelectionCombo *, QByteArray> picks;
            const auto rowName = [](const KeySelectionCombo *combo) {
                return (combo->objectName() == QLatin1String("signing key") ? QStringLiteral("sign ") : QString())
                    + combo->property("address").toString();
            };
            const auto allowed = [&](const KeySelectionCombo *combo, const GpgME::Key &key) {
                const QString address = combo->property("address").toString();
                const QByteArray fingerprint = key.primaryFingerprint();
                return key.isNull() || hasMailbox(key, address) || given.value(rowName(combo)).contains(fingerprint)
                    || picks.value(combo) == fingerprint;
            };
            QStringList steps;
            const auto check = [&]() {
                for (const KeySelectionCombo *combo : combos) {
                    const GpgME::Key key = combo->currentKey();
                    QVERIFY2(allowed(combo, key),
                        qPrintable(QStringLiteral("%1\nafter %2\n%3 holds %4")
                                .arg(what, steps.join(QStringLiteral(", ")), rowName(combo), Test::role(key))));
                    if (mailboxOf(combo->property("address").toString()).empty()) {
                        for (int row = 0; row < combo->count(); ++row) {
                            QVERIFY2(combo->itemData(row).toInt() != 1,
                                qPrintable(QStringLiteral("%1\n%2 offers a key pair for no address")
                                        .arg(what, rowName(combo))));
                        }
                    }
                }
            };
            check();
            if (QTest::currentTestFailed()) {
                return;
            }
            for (int step = 0; step < 14; ++step) {
                QList<KeySelectionCombo *> visible;
                for (KeySelectionCombo *combo : combos) {
                    if (combo->isVisibleTo(dialog) && combo->isEnabled()) {
                        visible << combo;
                    }
                }
                QPushButton *ok = dialog->findChild<QPushButton *>(QStringLiteral("ok button"));
                const int action = below(11);
                if (action < 4 && !visible.isEmpty()) {
                    KeySelectionCombo *combo = visible[below(visible.size())];
                    // Any entry but "Generate a new key pair", which would make a key.
                    QList<int> rows;
                    for (int row = 0; row < combo->count(); ++row) {
                        if (combo->itemData(row).toInt() != 1) {
                            rows << row;
                        }
                    }
                    const int row = rows[below(rows.size())];
                    steps << QStringLiteral("pick %1 in %2").arg(combo->itemText(row), rowName(combo));
                    Test::chooseRow(combo, row);
                    picks[combo] = combo->itemData(row, FingerprintRole).toString().toLatin1();
                } else if (action < 7 && !visible.isEmpty()) {
                    KeySelectionCombo *combo = visible[below(visible.size())];
                    steps << QStringLiteral("filter button of %1").arg(rowName(combo));
                    Test::clickFilterButton(combo);
                } else if (action < 9) {
                    QList<QAbstractButton *> radios;
                    for (QAbstractButton *radio : dialog->findChildren<QRadioButton *>()) {
                        if (radio->isVisible()) {
                            radios << radio;
                        }
                    }
                    if (radios.isEmpty()) {
                        continue;
                    }
                    QAbstractButton *radio = radios[below(radios.size())];
                    steps << radio->text();
                    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(4, radio->height() / 2));
                } else if (action < 10) {
                    // Not the user's doing: the engine's keys change while the dialog is open.
                    steps << QStringLiteral("key cache refresh");
                    const auto keys = KeyCache::mutableInstance();
                    QSignalSpy done(keys.get(), &KeyCache::keyListingDone);
                    keys->reload();
                    QVERIFY2(done.wait(Vemo::Test::scaledMs(30000)), qPrintable(what));
                } else if (ok->isEnabled() && ok->text() != QLatin1String("Generate")) {
                    steps << QStringLiteral("OK");
                    QTest::mouseClick(ok, Qt::LeftButton);
                    QVERIFY2(spy.count() == 1, qPrintable(what));
                    ++accepted;
                    const KeyResolver::Solution result = resolver.result();
                    for (auto it = result.encryptionKeys.cbegin(); it != result.encryptionKeys.cend(); ++it) {
                        for (const GpgME::Key &key : it.value()) {
                            bool any = false;
                            for (const KeySelectionCombo *combo : combos) {
                                any = any
                                    || (combo->objectName() == QLatin1String("encryption key")
                                        && combo->property("address") == it.key() && allowed(combo, key));
                            }
                            QVERIFY2(any,
                                qPrintable(QStringLiteral("%1\nafter %2\nresult gives %3 %4")
                                        .arg(what, steps.join(QStringLiteral(", ")), it.key(), Test::role(key))));
                        }
                    }
                    break;
                }
                check();
                if (QTest::currentTestFailed()) {
                    return;
                }
            }
        }
        qInfo() << walks << "walks," << accepted << "accepted";
    }
};

QTEST_MAIN(KeyResolverTest)
#include "tst_keyresolver.moc"
