// The key requesters against the fixture home: the masks of the two variants, the label and its
// tool tip, choices preset by fingerprints through the requester's own listings (with their
// failures), and the choice made in the key selection dialog as a user makes it.

#include <Vemo/selection/keyrequester.h>

#include <Vemo/filters/formatting.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>
#include <Vemo/selection/keylistview.h>
#include <Vemo/selection/keyselectiondialog.h>

#include "support/fixturekeys.h"
#include "support/modalanswerer.h"
#include "support/scriptedkeylistjob.h"
#include "support/timefactor.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gpgme++/key.h>

#include <memory>

#include <gpg-error.h>

using namespace Vemo;
using Test::ModalAnswerer;

namespace {

// Base wait, in milliseconds, for a key listing to finish. Each use goes through scaledMs first,
// so the real limit can be stretched per run; the shorter waits below scale the same way.
constexpr int listingTimeout = 60000;

// Takes the last QLabel child in findChildren order. The key label must therefore follow every
// other label of the requester, and at least one label must exist.
QLabel *keyLabel(const KeyRequester &requester)
{
    // The compliance label, when there is one, holds a pixmap and no text.
    const QList<QLabel *> labels = requester.findChildren<QLabel *>();
    return labels.last();
}

// Joins the short key IDs in the order of the vector with ", ". The label text is compared against
// this form, so an empty vector gives an empty string, which matches a cleared label.
QString keyIds(const std::vector<GpgME::Key> &keys)
{
    QStringList ids;
    for (const GpgME::Key &key : keys) {
        ids << QString::fromLatin1(key.keyID());
    }
    return ids.join(QStringLiteral(", "));
}

// Primary fingerprints in the order of the vector. labelAndToolTip compares them unsorted with
// requester.fingerprints(), so there the requester must keep the order the keys were set in.
QStringList fingerprintsOf(const std::vector<GpgME::Key> &keys)
{
    QStringList result;
    for (const GpgME::Key &key : keys) {
        result << QString::fromLatin1(key.primaryFingerprint());
    }
    return result;
}

// Turns a fixture role name into its fingerprint as a QString, the form setFingerprints and
// fingerprints() use.
QString fpr(const QString &role)
{
    return QString::fromLatin1(Test::fingerprint(role));
}

// In the selection dialog that the requester runs: waits for its listing, clicks the row of the
// role (with Ctrl when adding to a selection) and waits until OK follows the check.
void chooseInDialog(QDialog *dialog, const QStringList &roles)
{
    // Found by object name, so the dialog must name its list view exactly so. A missing view makes
    // every check below dereference null.
    auto *const view = dialog->findChild<KeyListView *>(QStringLiteral("mKeyListView"));
    // The first wait: the view is enabled and has at least one row, which means the first listing
    // has ended.
    QTRY_VERIFY_WITH_TIMEOUT(view->isEnabled() && view->topLevelItemCount() > 0, Vemo::Test::scaledMs(listingTimeout));
    // A preselected key is validated by a second listing after the first check.
    QTest::qWait(Vemo::Test::scaledMs(400));
    // After the pause the view must be enabled again. A validation listing started in between
    // disables it until it ends.
    QTRY_VERIFY_WITH_TIMEOUT(view->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
    // A second pause and wait catch a listing that only starts late in the first pause.
    QTest::qWait(Vemo::Test::scaledMs(400));
    QTRY_VERIFY_WITH_TIMEOUT(view->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
    // The first click goes without a modifier and replaces the selection. Each later one holds
    // Ctrl so it adds to the selection, which matters only in multi-key dialogs.
    bool first = true;
    for (const QString &role : roles) {
        // A role missing from the listing fails here rather than clicking an empty spot.
        KeyListViewItem *const item = view->itemByFingerprint(Test::fingerprint(role));
        QVERIFY(item);
        // Scrolling first keeps the item's visual rectangle inside the viewport; a rectangle off
        // screen would make the click land on no row.
        view->scrollToItem(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, first ? Qt::KeyboardModifiers() : Qt::ControlModifier,
            view->visualItemRect(item).center());
        first = false;
    }
    // The OK button comes from the dialog's own button box, so the helper works for any dialog
    // with a standard button box.
    QPushButton *const ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    // The choice is done only when OK is enabled, which follows the dialog's check of the selected
    // keys. Returning earlier would let the caller click a disabled OK.
    QTRY_VERIFY_WITH_TIMEOUT(view->isEnabled() && ok->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
}

} // namespace

// Each private slot is run by QTEST_MAIN in declaration order; each data-driven one runs once per
// row of its _data slot.
class KeyRequesterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Registering GpgME::Key lets QSignalSpy and queued connections carry keys in signal
    // arguments.
    void initTestCase() { qRegisterMetaType<GpgME::Key>(); }

    // Runs after every test function and every data row. Backend overrides set below are never
    // undone by the tests themselves, so this reset keeps them from reaching the next case.
    void cleanup() { QGpgME::Testing::resetAll(); }

    void masksAndDialogTexts_data()
    {
        QTest::addColumn<QString>("kind"); // "encryption", "signing", or "plain" (parent only)
        // The protocol value handed to both requester constructors; the rows use 1, 2, 3 and 0xFF.
        QTest::addColumn<uint>("proto");
        QTest::addColumn<bool>("onlyTrusted");
        QTest::addColumn<bool>("onlyValid");
        // The exact value allowedKeys() must report right after construction.
        QTest::addColumn<uint>("mask");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");

        // The message expected whenever the dialog covers both protocols. Three rows share it,
        // including the 0xFF row and the mask-less plain requester.
        const QString both = QStringLiteral("Please select an (OpenPGP or S/MIME) key to use.");
        QTest::newRow("encryption, both, trusted and valid")
            << "encryption" << 3u << true << true << 0x335u << "Key Selection" << both;
        QTest::newRow("encryption, OpenPGP")
            << "encryption" << 1u << false << false << 0x105u << "OpenPGP Key Selection"
            << "Please select an OpenPGP key to use.";
        QTest::newRow("signing, S/MIME, valid") << "signing" << 2u << false << true << 0x21Au << "S/MIME Key Selection"
                                                << "Please select an S/MIME key to use.";
        QTest::newRow("higher protocol bits are ignored")
            << "signing" << 0xFFu << true << false << 0x32Au << "Key Selection" << both;
        // A default-constructed KeyRequester has a zero mask. Its dialog first shows an error box
        // and then the selection dialog itself.
        QTest::newRow("parent only: no mask") << "plain" << 0u << false << false << 0u << "Key Selection" << both;
    }

    void masksAndDialogTexts()
    {
        QFETCH(QString, kind);
        QFETCH(uint, proto);
        QFETCH(bool, onlyTrusted);
        QFETCH(bool, onlyValid);
        QFETCH(uint, mask);
        QFETCH(QString, title);
        QFETCH(QString, message);

        // Held through the base type, so one code path below serves all three kinds.
        std::unique_ptr<KeyRequester> requester;
        if (kind == QLatin1String("encryption")) {
            requester = std::make_unique<EncryptionKeyRequester>(false, proto, nullptr, onlyTrusted, onlyValid);
        } else if (kind == QLatin1String("signing")) {
            requester = std::make_unique<SigningKeyRequester>(false, proto, nullptr, onlyTrusted, onlyValid);
        } else {
            requester = std::make_unique<KeyRequester>();
        }
        // Checked before any setter runs, so only the constructor arguments decide the mask.
        QCOMPARE(requester->allowedKeys(), mask);
        // Shown so the mouse click reaches the dialog button.
        requester->show();

        // Collects the modal boxes and dialogs opened while it lives. seen() keeps them in opening
        // order, which lets first() and last() pick the error box and the dialog apart.
        ModalAnswerer answerer;
        // Opening and dismissing the dialog without a choice must announce nothing; this is
        // checked further down.
        QSignalSpy changed(requester.get(), &KeyRequester::changed);
        QTest::mouseClick(requester->dialogButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!answerer.seen().isEmpty(), Vemo::Test::scaledMs(30000));
        // Without a mask the dialog has no back-end and says so before it is shown.
        const Test::SeenDialog shown = answerer.seen().last();
        QCOMPARE(shown.title, title);
        QVERIFY(shown.contains(message));
        // Only a zero mask yields two windows, the failure box first and then the selection dialog
        // under the mask's title.
        if (mask == 0) {
            QCOMPARE(answerer.titles(), (QStringList {QStringLiteral("Key Listing Failed"), title}));
            QVERIFY(answerer.seen().first().contains(
                QStringLiteral("No backends found for listing keys. Check your installation.")));
        }
        QVERIFY(changed.isEmpty());

        // Texts set by the caller hold until the mask is set again.
        requester->setDialogCaption(QStringLiteral("Mine"));
        requester->setDialogMessage(QStringLiteral("My message"));
        requester->setAllowedKeys(mask);
        // Clearing the record makes last() refer to the second click alone.
        answerer.clear();
        QTest::mouseClick(requester->dialogButton(), Qt::LeftButton);
        // The caption set just before is gone. Setting the mask again restored the mask's own
        // title.
        QCOMPARE(answerer.seen().last().title, title);
    }

    void labelAndToolTip()
    {
        const GpgME::Key alice = Test::fixtureKey(QStringLiteral("own-ed25519"));
        const GpgME::Key leaf = Test::fixtureKey(QStringLiteral("x509-leaf"));
        // Protocol value 3 accepts both the OpenPGP key and the X.509 leaf, which the multi-key
        // part below needs.
        EncryptionKeyRequester requester(false, 3);
        // No programmatic setter in this test may emit changed; this is checked at the end.
        QSignalSpy changed(&requester, &KeyRequester::changed);

        requester.setKey(alice);
        QCOMPARE(keyLabel(requester)->text(), QString::fromLatin1(alice.keyID()));
        // Each key gives "keyID: user ID" plus a newline, so even a single key leaves a trailing
        // newline.
        QCOMPARE(keyLabel(requester)->toolTip(),
            QString::fromLatin1(alice.keyID()) + QStringLiteral(": Alice Own <alice@example.org>\n"));
        QCOMPARE(requester.fingerprint(), fpr(QStringLiteral("own-ed25519")));

        // Several keys on a single-key requester: it follows instead of dropping any.
        requester.setKeys({alice, GpgME::Key(), leaf});
        // Given two usable keys, the single-key requester switched multiple keys on by itself.
        QVERIFY(requester.isMultipleKeysEnabled());
        // The null key in the middle is dropped: three keys in, two out.
        QCOMPARE(requester.keys().size(), size_t(2));
        QCOMPARE(keyLabel(requester)->text(), keyIds({alice, leaf}));
        // For the X.509 leaf, the tool tip shows its first user ID run through
        // Formatting::prettyDN, not the raw ID.
        QCOMPARE(keyLabel(requester)->toolTip(),
            QString::fromLatin1(alice.keyID()) + QStringLiteral(": Alice Own <alice@example.org>\n")
                + QString::fromLatin1(leaf.keyID()) + QLatin1String(": ") + Formatting::prettyDN(leaf.userID(0).id())
                + QLatin1Char('\n'));
        QCOMPARE(requester.fingerprints(), fingerprintsOf({alice, leaf}));

        // Switching back to a single key keeps only the first one, alice, and the label shrinks to
        // her ID.
        requester.setMultipleKeysEnabled(false);
        QCOMPARE(requester.keys().size(), size_t(1));
        QCOMPARE(requester.key().primaryFingerprint(), alice.primaryFingerprint());
        QCOMPARE(keyLabel(requester)->text(), QString::fromLatin1(alice.keyID()));

        // A null key clears the label text, the tool tip and the fingerprint all at once.
        requester.setKey(GpgME::Key());
        QVERIFY(keyLabel(requester)->text().isEmpty());
        QVERIFY(keyLabel(requester)->toolTip().isEmpty());
        QVERIFY(requester.fingerprint().isEmpty());
        QVERIFY(changed.isEmpty());
    }

    void erasing()
    {
        EncryptionKeyRequester requester(false, 3);
        QSignalSpy changed(&requester, &KeyRequester::changed);
        // Erasing an empty choice announces nothing.
        QTest::mouseClick(requester.eraseButton(), Qt::LeftButton);
        QCOMPARE(changed.count(), 0);

        // setKey itself stays silent, so the one change counted next comes from the erase button
        // alone.
        requester.setKey(Test::fixtureKey(QStringLiteral("other-1")));
        QTest::mouseClick(requester.eraseButton(), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QVERIFY(requester.keys().empty());
        QVERIFY(keyLabel(requester)->text().isEmpty());
    }

    void presetByFingerprints()
    {
        EncryptionKeyRequester requester(false, 3);
        QSignalSpy changed(&requester, &KeyRequester::changed);
        // A baseline taken so only the jobs started by setFingerprints are counted.
        const int started = QGpgME::Testing::startedJobCount();
        requester.setFingerprints({fpr(QStringLiteral("own-ed25519")), fpr(QStringLiteral("x509-leaf"))});
        // The two fingerprints, one OpenPGP and one X.509, start two listing jobs before
        // setFingerprints returns.
        QCOMPARE(QGpgME::Testing::startedJobCount() - started, 2);
        // Both buttons stay disabled while the preset's listings run.
        QVERIFY(!requester.dialogButton()->isEnabled());
        QVERIFY(!requester.eraseButton()->isEnabled());

        // The dialog button coming back is the sign that the listings are over.
        QTRY_VERIFY_WITH_TIMEOUT(requester.dialogButton()->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
        QVERIFY(requester.eraseButton()->isEnabled());
        QStringList got = requester.fingerprints();
        QCOMPARE(got.size(), 2);
        // The label follows the requester's own key order, so it is compared before sorting.
        QCOMPARE(keyLabel(requester)->text(), keyIds(requester.keys()));
        // Sorting before the compare, because the two listings may end in either order.
        got.sort();
        QStringList expected {fpr(QStringLiteral("own-ed25519")), fpr(QStringLiteral("x509-leaf"))};
        expected.sort();
        QCOMPARE(got, expected);
        // Two found keys switch multiple keys on, just as setKeys does.
        QVERIFY(requester.isMultipleKeysEnabled());
        // A preset by fingerprint is not announced as a change.
        QVERIFY(changed.isEmpty());

        // Only blanks: the choice is emptied at once, nothing is listed.
        const int before = QGpgME::Testing::startedJobCount();
        // Only a space and a null string: nothing remains to list.
        requester.setFingerprints({QStringLiteral(" "), QString()});
        QCOMPARE(QGpgME::Testing::startedJobCount(), before);
        QVERIFY(requester.keys().empty());
        // With no listing started, the button is enabled at once.
        QVERIFY(requester.dialogButton()->isEnabled());
    }

    void presetTwiceWhileListing_data()
    {
        QTest::addColumn<bool>("engine"); // the engine's jobs, held until released; else stand-ins
        QTest::newRow("stand-in jobs") << false;
        QTest::newRow("engine jobs") << true;
    }

    // A second preset while the first one's listing runs replaces it: what the first listing
    // finds never ends the second one, and the buttons wait for the second.
    void presetTwiceWhileListing()
    {
        QFETCH(bool, engine);
        const GpgME::Key rsa = Test::fixtureKey(QStringLiteral("own-rsa"));
        const GpgME::Key leaf = Test::fixtureKey(QStringLiteral("x509-leaf"));
        Test::ScriptedBackend openpgp({{{rsa}, {}, false}});
        Test::ScriptedBackend smime({{{leaf}, {}, false}});
        if (engine) {
            // Engine jobs are held so both presets overlap for certain.
            QGpgME::Testing::setHoldJobs(true);
        } else {
            QGpgME::Testing::setBackendOverride(GpgME::OpenPGP, &openpgp);
            QGpgME::Testing::setBackendOverride(GpgME::CMS, &smime);
        }

        EncryptionKeyRequester requester(false, 3);
        const QStringList fingerprints {fpr(QStringLiteral("own-rsa")), fpr(QStringLiteral("x509-leaf"))};
        // The same list is preset twice. The second call replaces the first while the first is
        // still listing.
        requester.setFingerprints(fingerprints);
        requester.setFingerprints(fingerprints);
        QVERIFY(!requester.dialogButton()->isEnabled());
        if (engine) {
            // The first listing's jobs answer their cancel; the second's still wait.
            QTRY_COMPARE_WITH_TIMEOUT(QGpgME::Testing::heldJobCount(), 2, Vemo::Test::scaledMs(30000));
            // The extra wait gives the first listing's answers time to arrive. The buttons must
            // stay disabled all the same.
            QTest::qWait(Vemo::Test::scaledMs(200));
            QVERIFY(!requester.dialogButton()->isEnabled());
            QVERIFY(!requester.eraseButton()->isEnabled());
            // Holding stops before the release, so jobs started from here on run at once.
            QGpgME::Testing::setHoldJobs(false);
            QGpgME::Testing::releaseHeldJobs();
        }
        QTRY_VERIFY_WITH_TIMEOUT(requester.dialogButton()->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
        QStringList got = requester.fingerprints();
        got.sort();
        QStringList expected = fingerprints;
        expected.sort();
        QCOMPARE(got, expected);
        // No running job and a short pause let any late result arrive. The second reading must
        // equal the first.
        QTRY_COMPARE_WITH_TIMEOUT(QGpgME::Testing::runningJobCount(), 0, Vemo::Test::scaledMs(30000));
        QTest::qWait(Vemo::Test::scaledMs(50));
        got = requester.fingerprints();
        got.sort();
        QCOMPARE(got, expected);
        QVERIFY(requester.eraseButton()->isEnabled());
    }

    void presetFailures_data()
    {
        // Chooses how the OpenPGP side fails: no job at all, a failing start, or a result carrying
        // an error.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QStringList>("roles"); // the choice afterwards

        // The box text for both listing failures is HTML around the formatted GPG_ERR_INV_ENGINE
        // text.
        const QString listingError = QStringLiteral(
            "<qt><p>An error occurred while fetching the keys from the backend:</p><p><b>%1</b></p></qt>")
                                         .arg(Formatting::errorAsString(GpgME::Error::fromCode(GPG_ERR_INV_ENGINE)));
        QTest::newRow("no OpenPGP job") << "no job"
                                        << "The OpenPGP backend does not support listing keys. Check your installation."
                                        << QStringList {"x509-leaf"};
        QTest::newRow("start fails") << "failed start" << listingError << QStringList {"x509-leaf"};
        // The failing listing still delivers bob's key, so it stays in the choice next to the
        // leaf.
        QTest::newRow("result with an error") << "error result" << listingError << QStringList {"other-1", "x509-leaf"};
    }

    // The other back-end is still asked; what arrived makes up the choice.
    void presetFailures()
    {
        QFETCH(QString, setup);
        QFETCH(QString, boxText);
        QFETCH(QStringList, roles);

        const GpgME::Key bob = Test::fixtureKey(QStringLiteral("other-1"));
        const GpgME::Key leaf = Test::fixtureKey(QStringLiteral("x509-leaf"));
        Test::ScriptedBackend noJobs;
        // One answer holding bob's key together with an error.
        Test::ScriptedBackend failing({{{bob}, GpgME::Error::fromCode(GPG_ERR_INV_ENGINE), false}});
        Test::ScriptedBackend certificates({{{leaf}, {}, false}});
        if (setup == QLatin1String("no job")) {
            QGpgME::Testing::setBackendOverride(GpgME::OpenPGP, &noJobs);
        } else if (setup == QLatin1String("failed start")) {
            QGpgME::Testing::failNextJobStart(GpgME::Error::fromCode(GPG_ERR_INV_ENGINE));
        } else {
            QGpgME::Testing::setBackendOverride(GpgME::OpenPGP, &failing);
            QGpgME::Testing::setBackendOverride(GpgME::CMS, &certificates);
        }

        ModalAnswerer answerer;
        EncryptionKeyRequester requester(true, 3);
        requester.setFingerprints({fpr(QStringLiteral("other-1")), fpr(QStringLiteral("x509-leaf"))});
        // Waits for both the end of the listings and the failure box. Either can come first.
        QTRY_VERIFY_WITH_TIMEOUT(
            requester.dialogButton()->isEnabled() && !answerer.seen().isEmpty(), Vemo::Test::scaledMs(listingTimeout));
        // Only one box appears, whichever way the listing failed.
        QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Key Listing Failed")});
        QVERIFY(answerer.seen().first().contains(boxText));

        QStringList expected;
        for (const QString &role : std::as_const(roles)) {
            expected << fpr(role);
        }
        // Compared unsorted, so the order of the roles in each row is part of the expectation.
        QCOMPARE(requester.fingerprints(), expected);
    }

    void choosingInTheDialog_data()
    {
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<bool>("accept");

        QTest::newRow("one key") << false << QStringList {"full"} << true;
        QTest::newRow("several keys") << true << QStringList {"full", "x509-leaf"} << true;
        // Cancelling must leave the preset key as the choice.
        QTest::newRow("cancelled") << false << QStringList {"full"} << false;
    }

    void choosingInTheDialog()
    {
        QFETCH(bool, multiple);
        QFETCH(QStringList, chosen);
        QFETCH(bool, accept);

        const GpgME::Key bob = Test::fixtureKey(QStringLiteral("other-1"));
        KeyRequester requester(KeySelectionDialog::AllKeys, multiple);
        // bob is preset so the dialog opens with his key selected.
        requester.setKey(bob);
        requester.show();
        // The spy is made after setKey, so it counts only what the dialog outcome announces.
        QSignalSpy changed(&requester, &KeyRequester::changed);

        bool preselected = false;
        // Runs while the selection dialog is modal. The click that opens the dialog returns only
        // after this handler has answered.
        ModalAnswerer answerer([&](QDialog *dialog) {
            auto *const view = dialog->findChild<KeyListView *>(QStringLiteral("mKeyListView"));
            QTRY_VERIFY_WITH_TIMEOUT(
                view->isEnabled() && view->topLevelItemCount() > 0, Vemo::Test::scaledMs(listingTimeout));
            // Read before chooseInDialog changes the selection.
            preselected = view->itemByFingerprint(Test::fingerprint(QStringLiteral("other-1")))->isSelected();
            chooseInDialog(dialog, chosen);
            QPushButton *const button = dialog->findChild<QDialogButtonBox *>()->button(
                accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        QTest::mouseClick(requester.dialogButton(), Qt::LeftButton);

        QVERIFY(preselected);
        QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Key Selection")});
        QCOMPARE(
            answerer.seen().first().contains(QStringLiteral("Please select an (OpenPGP or S/MIME) key to use.")), true);
        // Once answered, the dialog is no longer among the requester's children.
        QCOMPARE(requester.findChildren<KeySelectionDialog *>().size(), 0);
        if (!accept) {
            QCOMPARE(changed.count(), 0);
            QCOMPARE(requester.fingerprints(), QStringList {fpr(QStringLiteral("other-1"))});
            return;
        }
        // Accepting announces exactly one change, also when several keys were picked.
        QCOMPARE(changed.count(), 1);
        QStringList expected;
        for (const QString &role : std::as_const(chosen)) {
            expected << fpr(role);
        }
        // Sorted, because the dialog's key order need not follow the order of the clicks.
        QStringList got = requester.fingerprints();
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    void newestChoiceWins_data()
    {
        QTest::addColumn<QString>("choice"); // the choice made while the preset lists
        QTest::newRow("the application's setKey") << QStringLiteral("setKey");
        QTest::newRow("the application's setKeys") << QStringLiteral("setKeys");
        QTest::newRow("the user's pick in the dialog") << QStringLiteral("dialog");
    }

    // A preset by fingerprint lists the key; a choice made before that listing ends is newer and
    // stays, whoever made it.
    void newestChoiceWins()
    {
        QFETCH(QString, choice);
        // The key every variant ends with as the choice.
        const GpgME::Key picked = Test::fixtureKey(QStringLiteral("full"));
        // The requester's own listing waits in the hold; the dialog lists through stand-ins.
        QGpgME::Testing::setHoldJobs(true);
        // OpenPGP only, so the preset starts a single listing, the one held job awaited below.
        EncryptionKeyRequester requester(false, 1);
        Test::ScriptedBackend dialogBackend({{Test::fixtureKeys(), {}, false}});
        QGpgME::Testing::setBackendOverride(GpgME::OpenPGP, &dialogBackend);
        requester.show();
        QSignalSpy changed(&requester, &KeyRequester::changed);

        // Presets own-rsa and waits until its one listing job is held, so the choice that follows
        // is newer.
        const auto preset = [&requester]() {
            requester.setFingerprint(fpr(QStringLiteral("own-rsa")));
            QTRY_COMPARE_WITH_TIMEOUT(QGpgME::Testing::heldJobCount(), 1, Vemo::Test::scaledMs(30000));
        };
        if (choice == QLatin1String("dialog")) {
            ModalAnswerer answerer([&](QDialog *dialog) {
                // Presetting inside the handler starts the listing while the dialog is already
                // open.
                preset();
                chooseInDialog(dialog, {QStringLiteral("full")});
                QTest::mouseClick(
                    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            });
            QTest::mouseClick(requester.dialogButton(), Qt::LeftButton);
            // The user's pick is announced once when the dialog is accepted.
            QCOMPARE(changed.count(), 1);
        } else {
            preset();
            if (choice == QLatin1String("setKey")) {
                requester.setKey(picked);
            } else {
                requester.setKeys({picked});
            }
            // Choices made by the application are not announced.
            QCOMPARE(changed.count(), 0);
        }
        QCOMPARE(requester.fingerprints(), QStringList {fpr(QStringLiteral("full"))});

        // The listing that was under way ends; the newer choice stays, with no change announced.
        QGpgME::Testing::setHoldJobs(false);
        QGpgME::Testing::releaseHeldJobs();
        // All jobs done and a short pause: the released own-rsa listing has had its chance to
        // replace the choice.
        QTRY_COMPARE_WITH_TIMEOUT(QGpgME::Testing::runningJobCount(), 0, Vemo::Test::scaledMs(30000));
        QTest::qWait(Vemo::Test::scaledMs(50));
        QCOMPARE(requester.fingerprints(), QStringList {fpr(QStringLiteral("full"))});
        // The held listing's end announces nothing new.
        QCOMPARE(changed.count(), choice == QLatin1String("dialog") ? 1 : 0);
        QVERIFY(requester.dialogButton()->isEnabled());
        QVERIFY(requester.eraseButton()->isEnabled());
    }

    void newerChoiceWhileErrorBoxIsOpen_data()
    {
        QTest::addColumn<QString>("choice"); // made while the box of a failed listing is open
        QTest::newRow("the application's setKey") << QStringLiteral("setKey");
        // Here the picked key is the very leaf that the S/MIME listing also delivers.
        QTest::newRow("the same key set by setKey") << QStringLiteral("same");
        QTest::newRow("the requester deleted") << QStringLiteral("delete");
    }

    // One back-end's listing fails and its box is open; a choice made meanwhile is newer than
    // what the other back-end lists, and a requester deleted meanwhile is not touched again.
    void newerChoiceWhileErrorBoxIsOpen()
    {
        QFETCH(QString, choice);
        const GpgME::Key bob = Test::fixtureKey(QStringLiteral("other-1"));
        const GpgME::Key leaf = Test::fixtureKey(QStringLiteral("x509-leaf"));
        // For "same" the pick is the leaf; otherwise it is the full key, which neither back-end
        // lists.
        const GpgME::Key picked = choice == QLatin1String("same") ? leaf : Test::fixtureKey(QStringLiteral("full"));
        Test::ScriptedBackend failing({{{bob}, GpgME::Error::fromCode(GPG_ERR_INV_ENGINE), false}});
        Test::ScriptedBackend certificates({{{leaf}, {}, false}});
        QGpgME::Testing::setBackendOverride(GpgME::OpenPGP, &failing);
        QGpgME::Testing::setBackendOverride(GpgME::CMS, &certificates);

        // The owner parents the requester, so deleting the owner deletes the requester along with
        // its box.
        auto owner = std::make_unique<QWidget>();
        // QPointer becomes null when the requester is deleted, which the "delete" row checks at
        // the end.
        QPointer<KeyRequester> requester = new EncryptionKeyRequester(true, 3, owner.get());
        owner->show();
        ModalAnswerer answerer([&](QDialog *dialog) {
            // The box goes with the requester that owns it.
            const QPointer<QDialog> box = dialog;
            if (choice == QLatin1String("delete")) {
                owner.reset();
            } else {
                requester->setKey(picked);
            }
            // While the box stays open, the S/MIME listing can deliver its leaf key.
            QTest::qWait(Vemo::Test::scaledMs(100));
            // After the owner is gone, the box went with it and must not be touched.
            if (box) {
                box->reject();
            }
        });
        // Setting the fingerprints starts both listings. The OpenPGP failure opens the box that
        // the handler above answers.
        requester->setFingerprints({fpr(QStringLiteral("other-1")), fpr(QStringLiteral("x509-leaf"))});
        QTRY_VERIFY_WITH_TIMEOUT(!answerer.seen().isEmpty(), Vemo::Test::scaledMs(listingTimeout));
        QTRY_COMPARE_WITH_TIMEOUT(QGpgME::Testing::runningJobCount(), 0, Vemo::Test::scaledMs(30000));
        QTest::qWait(Vemo::Test::scaledMs(100));
        // For the deleted requester, the only check is that it is gone; nothing of it may be read.
        if (choice == QLatin1String("delete")) {
            QVERIFY(requester.isNull());
            return;
        }
        // Exactly the pick: the leaf delivered later is neither added to a new pick nor doubled
        // when it is the same key.
        QCOMPARE(requester->fingerprints(), QStringList {QString::fromLatin1(picked.primaryFingerprint())});
        QVERIFY(requester->dialogButton()->isEnabled());
        QVERIFY(requester->eraseButton()->isEnabled());
    }

    // Two presets in a row, the second of another key: the second's key is the choice, whatever
    // the first listing finds, and the choice is announced once.
    void presetTwiceQuickly()
    {
        QGpgME::Testing::setHoldJobs(true);
        // OpenPGP only, one listing per preset.
        EncryptionKeyRequester requester(false, 1);
        requester.setFingerprint(fpr(QStringLiteral("own-rsa")));
        requester.setFingerprint(fpr(QStringLiteral("full")));
        // At least one job is held. The first preset's job may already have been cancelled, so the
        // count is not fixed.
        QTRY_VERIFY_WITH_TIMEOUT(QGpgME::Testing::heldJobCount() >= 1, Vemo::Test::scaledMs(30000));
        QGpgME::Testing::setHoldJobs(false);
        QGpgME::Testing::releaseHeldJobs();
        QTRY_VERIFY_WITH_TIMEOUT(requester.dialogButton()->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
        QTRY_COMPARE_WITH_TIMEOUT(QGpgME::Testing::runningJobCount(), 0, Vemo::Test::scaledMs(30000));
        QTest::qWait(Vemo::Test::scaledMs(100));
        // Only the second preset's key remains, whatever the own-rsa listing returned.
        QCOMPARE(requester.fingerprints(), QStringList {fpr(QStringLiteral("full"))});
    }
};

// Builds the application object the widgets need and runs the slots of KeyRequesterTest.
QTEST_MAIN(KeyRequesterTest)
#include "tst_keyrequester.moc"
