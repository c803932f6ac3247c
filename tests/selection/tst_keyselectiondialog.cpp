// The key selection dialog against the fixture home, driven as a user drives it: its own listings
// (with validation before a key is judged), the search field, OK only for keys that pass the usage
// check, the failures of a listing, the start of the certificate manager, and the kept layout.

#include <Vemo/selection/keyselectiondialog.h>

#include <Vemo/filters/formatting.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>
#include <Vemo/selection/keylistview.h>

#include "support/fixturekeys.h"
#include "support/keybuilder.h"
#include "support/logcapture.h"
#include "support/modalanswerer.h"
#include "support/scriptedkeylistjob.h"
#include "support/timefactor.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gpgme++/key.h>

#include <gpg-error.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

using namespace Vemo;
using Test::ModalAnswerer;

namespace {

// Base timeout in milliseconds for a whole listing of both protocols. scaledMs applies the run's
// time factor to it.
constexpr int listingTimeout = 60000;
// An empty preselection, for constructors that take the keys to select first.
const std::vector<GpgME::Key> noKeys;

KeyListView *listView(const KeySelectionDialog &dialog)
{
    // The view is found by its object name, so renaming it in the dialog breaks every lookup here.
    return dialog.findChild<KeyListView *>(QStringLiteral("mKeyListView"));
}

QPushButton *okButton(const KeySelectionDialog &dialog)
{
    // The first QDialogButtonBox under the dialog is taken as the one holding OK.
    return dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

QPushButton *buttonWithText(const QWidget &parent, const QString &text)
{
    // Compares the whole text, mnemonic ampersand included, so callers write "&Reread Keys". No
    // match gives nullptr, and a renamed button must be renamed here as well.
    const QList<QPushButton *> buttons = parent.findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

QByteArray fingerprintOf(const GpgME::Key &key)
{
    // A null key has no fingerprint, so an empty array stands for it in sets and comparisons.
    return key.primaryFingerprint() ? QByteArray(key.primaryFingerprint()) : QByteArray();
}

std::set<QByteArray> shownFingerprints(const KeySelectionDialog &dialog)
{
    // Only top-level rows count, and hidden rows (the ones the search filtered out) are left out.
    // The std::set also merges duplicate fingerprints, which rereadWhileListing therefore counts
    // differently.
    std::set<QByteArray> result;
    KeyListView *const view = listView(dialog);
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        auto *const item = static_cast<KeyListViewItem *>(view->topLevelItem(i));
        if (!item->isHidden()) {
            result.insert(fingerprintOf(item->key()));
        }
    }
    return result;
}

KeyListViewItem *rowOf(const KeySelectionDialog &dialog, const QByteArray &fingerprint)
{
    // Null when no row carries that fingerprint.
    return listView(dialog)->itemByFingerprint(fingerprint);
}

void clickRow(const KeySelectionDialog &dialog, const QByteArray &fingerprint, Qt::KeyboardModifiers modifiers = {})
{
    // Scrolling first puts the row inside the viewport, so the centre of its visual rectangle is a
    // point the click really hits. A failing QVERIFY only leaves this helper.
    KeyListView *const view = listView(dialog);
    KeyListViewItem *const item = rowOf(dialog, fingerprint);
    QVERIFY(item);
    view->scrollToItem(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualItemRect(item).center());
}

// Engine jobs started while it holds wait until it lets them go, at the latest when it goes (also
// after a failed comparison).
class HeldJobs
{
public:
    // Holding starts in the constructor, so the object must exist before the dialog starts the
    // jobs that should be held.
    HeldJobs() { QGpgME::Testing::setHoldJobs(true); }
    // The destructor releases as well, so held jobs go on even when a comparison returned early.
    // release() may already have run by then.
    ~HeldJobs() { release(); }
    // Not copyable, so a second object cannot switch holding off at its own end.
    HeldJobs(const HeldJobs &) = delete;
    HeldJobs &operator=(const HeldJobs &) = delete;

    void release()
    {
        // Holding stops first, then the jobs already held are let go.
        QGpgME::Testing::setHoldJobs(false);
        QGpgME::Testing::releaseHeldJobs();
    }
};

// Types text as a keyboard of its script does: one key event per character, carrying the
// character (QTest::keyClicks knows ASCII only).
void typeText(QWidget *widget, const QString &text)
{
    // Key_unknown with the character as event text makes QLineEdit insert that text. sendEvent
    // delivers synchronously, so the field holds the whole text when this returns.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The first listing has ended and its selection check has run.
void waitForListing(KeySelectionDialog &dialog)
{
    // The view is disabled while a listing runs. Requiring rows as well keeps an enabled but still
    // empty view from passing.
    QTRY_VERIFY_WITH_TIMEOUT(listView(dialog)->isEnabled() && listView(dialog)->topLevelItemCount() > 0,
        Vemo::Test::scaledMs(listingTimeout));
}

// Everything the dialog had pending has happened: no timer of it runs (the search and selection
// pauses, the list's batches) and no engine job is under way. A bounded wait, instead of a pause
// longer than the dialog's own.
void waitUntilIdle(KeySelectionDialog &dialog)
{
    // The dialog's child timers are looked up anew on each try, so timers created after the first
    // try count too.
    const auto idle = [&dialog]() {
        const QList<QTimer *> timers = dialog.findChildren<QTimer *>();
        return QGpgME::Testing::runningJobCount() == 0
            && std::none_of(timers.begin(), timers.end(), [](const QTimer *timer) { return timer->isActive(); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(idle(), Vemo::Test::scaledMs(listingTimeout));
    // Delivers events that the last timeout posted, so the state checked next is final.
    QCoreApplication::sendPostedEvents();
}

} // namespace

class KeySelectionDialogTest : public QObject
{
    Q_OBJECT

    // Keys made here for the search, by name.
    std::map<QString, QByteArray> extra;

    // Keys made in initTestCase are looked up first, then the fixture roles.
    QByteArray fpr(const QString &role) const
    {
        const auto it = extra.find(role);
        return it != extra.end() ? it->second : Test::fingerprint(role);
    }

    // One dialog that listed the home, for the cases that only search in it: each starts from an
    // empty search field and every key shown.
    std::unique_ptr<KeySelectionDialog> searched;

    // The dialog is built and listed once, on first use, and kept across test functions. Each call
    // clears the search field and waits until every row is shown again.
    KeySelectionDialog *listedDialog()
    {
        if (!searched) {
            searched = std::make_unique<KeySelectionDialog>(
                QStringLiteral("Pick"), QString(), noKeys, KeySelectionDialog::AllKeys, false, false, nullptr, false);
            searched->show();
            waitForListing(*searched);
        }
        searched->findChild<QLineEdit *>()->clear();
        waitUntilIdle(*searched);
        return searched.get();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QSignalSpy arguments and value<GpgME::Key>() need GpgME::Key registered.
        qRegisterMetaType<GpgME::Key>();
        // User IDs that tell a word start from letters inside a word, also in other scripts.
        const std::pair<const char *, const char *> names[] = {
            {"kali", "Kali Word <kali@example.net>"},
            {"ali-address", "Zed Zulu <ali@example.com>"},
            {"etienne", "Étienne Dupont <etienne@example.net>"},
            {"cihar", "Michal Čihař <michal@example.net>"},
            {"dmitry", "Дмитрий Мещеряков <dmitry@example.net>"},
            {"yevhen", "Євгеній Шевченко <yevhen@example.net>"},
            {"chen", "陳侃如 <chen@example.net>"},
            {"jorgensen", "Ole Jørgensen <ole@example.net>"},
            {"bjoiland", "Kari Bjøiland <kari@example.net>"},
        };
        for (const auto &[name, userId] : names) {
            // makeSigningKey returns the fingerprint, or an empty one on failure, which the loop
            // below checks for every entry.
            extra[QString::fromLatin1(name)] = Test::makeSigningKey(QString::fromUtf8(userId));
        }
        // A key the engine refuses to encrypt to: its only encryption subkey is revoked.
        const QByteArray certik = Test::makeKey(QStringLiteral("Jiří Čertík <jiri@example.net>"),
            QStringLiteral("ed25519"), QStringLiteral("cert,sign"), QStringLiteral("never"));
        QVERIFY(Test::addSubkey(certik, QStringLiteral("cv25519"), QStringLiteral("encr"), QStringLiteral("never")));
        // After the revocation the key can still sign, which the last row of
        // okOnlyForKeysThatPassTheCheck relies on.
        QVERIFY(Test::revokeSubkey(certik, 1));
        extra[QStringLiteral("certik")] = certik;
        for (const auto &entry : extra) {
            QVERIFY(!entry.second.isEmpty());
        }
    }

    // The shared dialog is destroyed here, while the application still exists.
    void cleanupTestCase() { searched.reset(); }

    void cleanup()
    {
        // The listings of a closed dialog may still be starting their engine.
        QTRY_COMPARE_WITH_TIMEOUT(QGpgME::Testing::runningJobCount(), 0, Vemo::Test::scaledMs(30000));
        QGpgME::Testing::resetAll();
    }

    void listsEveryKeyOfBothProtocolsWithoutValidation()
    {
        // Records every message box. An empty record at the end proves that no box appeared.
        ModalAnswerer answerer;
        KeySelectionDialog dialog(QStringLiteral("Pick"), QStringLiteral("Choose a key."), noKeys,
            KeySelectionDialog::AllKeys, false, false, nullptr, false);
        dialog.show();
        // Right after show the first listing runs, and the view and OK are both disabled.
        QVERIFY(!listView(dialog)->isEnabled());
        QVERIFY(!okButton(dialog)->isEnabled());
        waitForListing(dialog);

        // Every fixture role of both protocols plus the keys made in initTestCase, and nothing
        // more.
        std::set<QByteArray> expected;
        for (const Test::FixtureRole &role : Test::fixtureRoles()) {
            expected.insert(role.fingerprint);
        }
        for (const auto &entry : extra) {
            expected.insert(entry.second);
        }
        QCOMPARE(shownFingerprints(dialog), expected);
        for (int i = 0; i < listView(dialog)->topLevelItemCount(); ++i) {
            const auto *item = static_cast<KeyListViewItem *>(listView(dialog)->topLevelItem(i));
            // No row's key carries Validate: the listing ran without validation.
            QVERIFY(!(item->key().keyListMode() & GpgME::Validate));
        }
        // Column 1 of a certificate row shows its subject distinguished name.
        QCOMPARE(
            rowOf(dialog, fpr(QStringLiteral("x509-leaf")))->text(1), QStringLiteral("CN=Leaf User,O=Vemo Test,C=DE"));
        QVERIFY(answerer.seen().isEmpty());
        // Nothing is selected after the listing's check: nothing can be accepted.
        waitUntilIdle(dialog);
        // After the listing nothing is selected, so OK stays off even once every timer has run.
        QVERIFY(!okButton(dialog)->isEnabled());
    }

    void secretOnlyMaskListsOwnKeys()
    {
        // Secret keys of both protocols. The dialog is never shown, yet its listing runs.
        KeySelectionDialog dialog(QStringLiteral("Pick"), QString(), noKeys,
            KeySelectionDialog::UseSecret | KeySelectionDialog::UseOpenPGP | KeySelectionDialog::UseSMIME, false, false,
            nullptr, false);
        waitForListing(dialog);
        // The keys made here have their secret parts in the home.
        std::set<QByteArray> expected {
            fpr(QStringLiteral("own-ed25519")), fpr(QStringLiteral("own-rsa")), fpr(QStringLiteral("x509-own"))};
        for (const auto &entry : extra) {
            expected.insert(entry.second);
        }
        // Only keys whose secret parts are in the home appear.
        QCOMPARE(shownFingerprints(dialog), expected);
    }

    void search_data()
    {
        // shown and hidden list roles expected visible or filtered out after the typing. An empty
        // shown means no row may be visible.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");

        // "ali" starts a word in own-ed25519 and in ali-address's address, but sits only inside
        // "Kali".
        QTest::newRow("word start in a name and in an address")
            << "ali" << QStringList {"own-ed25519", "ali-address"} << QStringList {"kali", "other-1", "x509-leaf"};
        // The letter case of the typed text does not matter.
        QTest::newRow("upper case") << "ALI" << QStringList {"own-ed25519", "ali-address"} << QStringList {"kali"};
        // Blanks around the text are ignored when matching.
        QTest::newRow("blanks around") << "  bob " << QStringList {"other-1"} << QStringList {"other-2", "own-ed25519"};
        // The domain after "@" counts as a word start. own-ed25519 and ali-address have other
        // domains.
        QTest::newRow("after the at sign") << "example.net" << QStringList {"other-1", "other-2", "kali"}
                                           << QStringList {"own-ed25519", "ali-address"};
        // Both words match in the subject CN=Leaf User; the root certificate and bob do not match.
        QTest::newRow("two words of a distinguished name")
            << "leaf user" << QStringList {"x509-leaf"} << QStringList {"x509-root", "other-1"};
        // "o=vemo" matches the O=Vemo Test part of both certificates' names.
        QTest::newRow("regular expression characters are literal")
            << "o=vemo" << QStringList {"x509-leaf", "x509-root"} << QStringList {"other-1"};
        // "(" is searched as a character. No user ID contains "(bob", so nothing shows and the
        // filter still runs.
        QTest::newRow("an unbalanced bracket") << "(bob" << QStringList {} << QStringList {"other-1"};
        // Seventeen hex digits are one more than a 16-digit key ID, so the text is not taken as a
        // key ID, and no user ID contains it.
        QTest::newRow("17 hex digits search the user IDs only")
            << "ABCDEF0123456789A" << QStringList {} << QStringList {"other-1", "x509-leaf"};
        // An empty field shows every row again.
        QTest::newRow("cleared") << "" << QStringList {"other-1", "kali", "x509-leaf"} << QStringList {};

        // Words in every script: a word starts where a letter follows what is no letter.
        QTest::newRow("word starting with an accented letter")
            << "étienne" << QStringList {"etienne"} << QStringList {"other-1"};
        // "čihař" starts the surname Čihař. Čertík shares only the first letter, not the word.
        QTest::newRow("Czech name") << "čihař" << QStringList {"cihar"} << QStringList {"certik"};
        // "čertík" finds Čertík but not Čihař.
        QTest::newRow("Czech name with a caron first") << "čertík" << QStringList {"certik"} << QStringList {"cihar"};
        // Lower-case Cyrillic finds "Мещеряков", which is written with a capital.
        QTest::newRow("Cyrillic, other letter case") << "мещеряков" << QStringList {"dmitry"} << QStringList {"yevhen"};
        // "євгеній" finds the Ukrainian name, not the Russian one.
        QTest::newRow("Ukrainian") << "євгеній" << QStringList {"yevhen"} << QStringList {"dmitry"};
        // The Chinese name matches from its start, with no blank in the typed text.
        QTest::newRow("Chinese") << "陳侃如" << QStringList {"chen"} << QStringList {"dmitry"};
        // "rgensen" follows "ø", a letter, so it lies inside "Jørgensen" and matches nothing.
        QTest::newRow("after a non-ASCII letter inside a word")
            << "rgensen" << QStringList {} << QStringList {"jorgensen"};
        // "ihař" follows "Č" inside the word, so it matches nothing.
        QTest::newRow("inside a Czech word") << "ihař" << QStringList {} << QStringList {"cihar"};
        // "ertík" follows "Č" inside the word, so it matches nothing.
        QTest::newRow("inside a word after a caron") << "ertík" << QStringList {} << QStringList {"certik"};
        // "øiland" follows "Bj" inside the word, so it matches nothing.
        QTest::newRow("a non-ASCII letter inside a word") << "øiland" << QStringList {} << QStringList {"bjoiland"};
    }

    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);

        KeySelectionDialog *const listed = listedDialog();
        QVERIFY(listed);
        KeySelectionDialog &dialog = *listed;
        // Every row is visible before typing, as listedDialog ensures.
        QCOMPARE(shownFingerprints(dialog).size(), size_t(listView(dialog)->topLevelItemCount()));
        auto *const field = dialog.findChild<QLineEdit *>();
        typeText(field, typed);
        // Confirms that each character reached the field.
        QCOMPARE(field->text(), typed);
        // Filtering follows the typing after a pause.
        waitUntilIdle(dialog);

        const std::set<QByteArray> visible = shownFingerprints(dialog);
        for (const QString &role : std::as_const(shown)) {
            // QVERIFY2 names the role that failed.
            QVERIFY2(visible.count(fpr(role)), qPrintable(role));
        }
        for (const QString &role : std::as_const(hidden)) {
            QVERIFY2(!visible.count(fpr(role)), qPrintable(role));
        }
        // With no role expected, no row may be shown at all.
        if (shown.isEmpty()) {
            QVERIFY(visible.empty());
        }
    }

    // Typed text and user IDs meet in one form whatever their letter case, also where upper case
    // spells a letter differently ("ß" as "SS") or a script has two letters i ("ı" and "i"). The
    // names are spelled in the user IDs only, not in the addresses.
    void searchSpellingsOfOtherLetterCases_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");

        // Lower-case ß in the typed text finds Strauß.
        QTest::newRow("strauß") << "strauß" << QStringList {"strauss"};
        QTest::newRow("Strauß") << "Strauß" << QStringList {"strauss"};
        // Upper case spells ß as SS, so "STRAUSS" still finds Strauß.
        QTest::newRow("STRAUSS, as upper case spells it") << "STRAUSS" << QStringList {"strauss"};
        // "Weiß" is a word of its own; in "Schweiß" it sits only inside.
        QTest::newRow("weiß, not inside Schweiß") << "weiß" << QStringList {"weiss"};
        // Turkish dotless ı and dotted i: "ışık" finds Işık.
        QTest::newRow("ışık") << "ışık" << QStringList {"isik"};
        QTest::newRow("IŞIK") << "IŞIK" << QStringList {"isik"};
        // "yılmaz" finds Yılmaz, whose ı has no dot.
        QTest::newRow("yılmaz") << "yılmaz" << QStringList {"yilmaz"};
        QTest::newRow("YILMAZ") << "YILMAZ" << QStringList {"yilmaz"};
        // "Ida" starts a word after "Großmann", whose upper-case form "GROSSMANN" is one letter
        // longer.
        QTest::newRow("a word after a letter that grows in upper case") << "ida" << QStringList {"grossmann"};
        // "smann" lies inside Großmann, so nothing shows.
        QTest::newRow("inside a word that grew in upper case") << "smann" << QStringList {};
    }

    void searchSpellingsOfOtherLetterCases()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);

        // The keys are built in memory with KeyBuilder, not made in the home, and are handed to
        // the dialog through setKeys.
        Test::KeyArena arena;
        const std::pair<const char *, const char *> userIds[] = {
            {"strauss", "Hans Strauß <h1@example.org>"},
            {"weiss", "Anna Weiß <a2@example.org>"},
            {"schweiss", "Albrecht Schweiß <a3@example.org>"},
            {"isik", "Ayşe Işık <a4@example.org>"},
            {"yilmaz", "Mehmet Yılmaz <m5@example.org>"},
            {"grossmann", "Großmann Ida <g6@example.org>"},
        };
        std::vector<GpgME::Key> keys;
        std::map<QByteArray, QString> names;
        int serial = 0;
        for (const auto &[name, userId] : userIds) {
            // Gives unique 40-character fingerprints: serial 1 becomes thirty-nine "E" followed by
            // "1".
            const QByteArray fingerprint = QByteArray::number(++serial).rightJustified(40, 'E');
            Test::KeyBuilder builder = arena.key();
            builder.fingerprint(fingerprint.constData()).keyListMode(GpgME::Local);
            builder.subkey().capabilities("sce");
            builder.userID(userId);
            keys.push_back(builder.key());
            // Maps each fingerprint back to its role, so comparisons read as names.
            names[fingerprint] = QString::fromLatin1(name);
        }

        // The parent-only form lists nothing itself; only the keys it is given appear.
        KeySelectionDialog dialog(nullptr);
        dialog.setKeys(keys);
        dialog.show();
        // The rows now, not with the next batch.
        QVERIFY(QMetaObject::invokeMethod(listView(dialog), "slotUpdateTimeout"));
        QCOMPARE(listView(dialog)->topLevelItemCount(), int(keys.size()));
        // The sorted role names of the visible rows, so row order does not matter.
        const auto shownNames = [&]() {
            QStringList result;
            for (const QByteArray &fingerprint : shownFingerprints(dialog)) {
                result << names[fingerprint];
            }
            result.sort();
            return result;
        };
        typeText(dialog.findChild<QLineEdit *>(), typed);
        // Every case hides some rows: the filtering has run once the rows shown are the expected.
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(), shown, Vemo::Test::scaledMs(30000));
    }

    void searchByKeyId_data()
    {
        QTest::addColumn<QString>("prefix"); // "0x" or ""
        QTest::addColumn<bool>("lowerCase");
        QTest::newRow("0x and upper case") << "0x" << false;
        QTest::newRow("0x and lower case") << "0x" << true;
        QTest::newRow("bare digits") << "" << true;
    }

    void searchByKeyId()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, lowerCase);

        KeySelectionDialog *const listed = listedDialog();
        QVERIFY(listed);
        KeySelectionDialog &dialog = *listed;
        const QString keyId = QString::fromLatin1(Test::fixtureKey(QStringLiteral("other-1")).keyID());
        // The first three digits of the key ID, lower-cased in two rows, so the search must ignore
        // case.
        const QString digits = lowerCase ? keyId.left(3).toLower() : keyId.left(3);

        // keyClicks is enough here because the text is ASCII.
        QTest::keyClicks(dialog.findChild<QLineEdit *>(), prefix + digits);
        // Waits until some row is hidden, the sign that the filter ran.
        QTRY_VERIFY_WITH_TIMEOUT(shownFingerprints(dialog).size() < size_t(listView(dialog)->topLevelItemCount()),
            Vemo::Test::scaledMs(30000));
        const std::set<QByteArray> visible = shownFingerprints(dialog);
        QVERIFY(visible.count(fpr(QStringLiteral("other-1"))));
        // With "0x" the text is a key ID prefix, so a row is shown exactly when its key ID starts
        // with these three digits. Without a prefix other rows may match in their user IDs, so
        // only other-1 is checked.
        if (!prefix.isEmpty()) {
            for (int i = 0; i < listView(dialog)->topLevelItemCount(); ++i) {
                const auto *item = static_cast<KeyListViewItem *>(listView(dialog)->topLevelItem(i));
                const bool starts = QString::fromLatin1(item->key().keyID()).startsWith(keyId.left(3));
                QCOMPARE(!item->isHidden(), starts);
            }
        }
    }

    // The caller's query is used as written until the user edits it.
    void initialQueryIsTakenAsWritten()
    {
        KeySelectionDialog dialog(QStringLiteral("Pick"), QString(), QStringLiteral("0xab"),
            KeySelectionDialog::AllKeys, false, false, nullptr, false);
        dialog.show();
        waitForListing(dialog);
        // The query stays as written in the field, hides every row after the listing, and the
        // button for an external search is offered.
        QCOMPARE(dialog.findChild<QLineEdit *>()->text(), QStringLiteral("0xab"));
        QVERIFY(shownFingerprints(dialog).empty());
        QVERIFY(buttonWithText(dialog, QStringLiteral("Search for &External Certificates"))->isVisible());
    }

    void okOnlyForKeysThatPassTheCheck_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<uint>("mask");
        QTest::addColumn<bool>("accepted");

        // Every row starts from AllKeys and adds the requirements under test.
        const uint all = KeySelectionDialog::AllKeys;
        QTest::newRow("usable key") << "other-1" << all << true;
        QTest::newRow("usable certificate")
            << "x509-leaf" << (all | KeySelectionDialog::UseEncryption | KeySelectionDialog::UseValid) << true;
        QTest::newRow("expired key, valid wanted") << "expired" << (all | KeySelectionDialog::UseValid) << false;
        QTest::newRow("revoked key, valid wanted") << "revoked" << (all | KeySelectionDialog::UseValid) << false;
        QTest::newRow("signing key, encryption wanted") << "kali" << (all | KeySelectionDialog::UseEncryption) << false;
        // other-2's validity is unknown, so UseTrusted refuses it, while the key with full
        // validity passes.
        QTest::newRow("unknown validity, trust wanted") << "other-2" << (all | KeySelectionDialog::UseTrusted) << false;
        QTest::newRow("full validity, trust wanted") << "full" << (all | KeySelectionDialog::UseTrusted) << true;
        // certik fails as an encryption key but passes as a signing key; its name is non-ASCII.
        QTest::newRow("only encryption subkey revoked, valid encryption wanted")
            << "certik" << (all | KeySelectionDialog::UseEncryption | KeySelectionDialog::UseValid) << false;
        QTest::newRow("a non-ASCII name, valid signing wanted")
            << "certik" << (all | KeySelectionDialog::UseSigning | KeySelectionDialog::UseValid) << true;
    }

    // A key is listed again with validation when it is selected, then judged.
    void okOnlyForKeysThatPassTheCheck()
    {
        QFETCH(QString, role);
        QFETCH(uint, mask);
        QFETCH(bool, accepted);

        ModalAnswerer answerer;
        KeySelectionDialog dialog(QStringLiteral("Pick"), QString(), noKeys, mask, false, false, nullptr, false);
        dialog.show();
        waitForListing(dialog);
        // Counts finished, so a double-click that accepts can be told from one that does not.
        QSignalSpy done(&dialog, &QDialog::finished);

        clickRow(dialog, fpr(role));
        // The clicked row is listed again with validation and replaced, and the view is disabled
        // meanwhile. The condition waits for both to be over.
        QTRY_VERIFY_WITH_TIMEOUT(
            listView(dialog)->isEnabled() && (rowOf(dialog, fpr(role))->key().keyListMode() & GpgME::Validate),
            Vemo::Test::scaledMs(listingTimeout));
        // The selection survives the row's relisting.
        QVERIFY(rowOf(dialog, fpr(role))->isSelected());
        // Waits for OK's final state, then for every timer. The second comparison catches a late
        // check that flips OK.
        QTRY_COMPARE_WITH_TIMEOUT(okButton(dialog)->isEnabled(), accepted, Vemo::Test::scaledMs(30000));
        waitUntilIdle(dialog);
        QCOMPARE(okButton(dialog)->isEnabled(), accepted);

        // A double-click accepts only what OK would accept.
        KeyListView *const view = listView(dialog);
        QTest::mouseDClick(
            view->viewport(), Qt::LeftButton, {}, view->visualItemRect(rowOf(dialog, fpr(role))).center());
        // finished fires only for an accepted key; a refused one leaves the dialog open.
        QCOMPARE(done.count(), accepted ? 1 : 0);
        if (accepted) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(fingerprintOf(dialog.selectedKey()), fpr(role));
            QCOMPARE(dialog.fingerprints(), QStringList {QString::fromLatin1(fpr(role))});
        }
        QVERIFY(answerer.seen().isEmpty());
    }

    void multiSelectionIsCheckedAfterAPause()
    {
        KeySelectionDialog dialog(
            QStringLiteral("Pick"), QString(), noKeys, KeySelectionDialog::AllKeys, true, false, nullptr, false);
        dialog.show();
        waitForListing(dialog);

        const QByteArray leaf = fpr(QStringLiteral("x509-leaf"));
        const QByteArray bob = fpr(QStringLiteral("other-1"));
        clickRow(dialog, leaf);
        // Ctrl-click adds bob to the selected certificate.
        clickRow(dialog, bob, Qt::ControlModifier);
        // Right after the click OK is still off, because the check runs after a pause.
        QVERIFY(!okButton(dialog)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(okButton(dialog)->isEnabled(), Vemo::Test::scaledMs(listingTimeout));

        // Keys in list order; a single key is only answered for a single-selection list.
        QStringList expected;
        // The expected fingerprints in the view's row order, not in click order.
        for (int i = 0; i < listView(dialog)->topLevelItemCount(); ++i) {
            const QByteArray f
                = fingerprintOf(static_cast<KeyListViewItem *>(listView(dialog)->topLevelItem(i))->key());
            if (f == leaf || f == bob) {
                expected << QString::fromLatin1(f);
            }
        }
        QCOMPARE(dialog.fingerprints(), expected);
        // bob is the OpenPGP key and the leaf is the certificate, so each protocol's list holds
        // one.
        QCOMPARE(dialog.pgpKeyFingerprints(), QStringList {QString::fromLatin1(bob)});
        QCOMPARE(dialog.smimeFingerprints(), QStringList {QString::fromLatin1(leaf)});
        // selectedKey and fingerprint answer nothing for a multi selection.
        QVERIFY(dialog.selectedKey().isNull());
        QVERIFY(dialog.fingerprint().isEmpty());

        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void preselectedKeysAreSelectedAfterTheListing()
    {
        const GpgME::Key leaf = Test::fixtureKey(QStringLiteral("x509-leaf"));
        KeySelectionDialog dialog(
            QStringLiteral("Pick"), QString(), {leaf}, KeySelectionDialog::AllKeys, false, false, nullptr, false);
        dialog.show();
        waitForListing(dialog);
        // The preselection is applied to the listed rows, and OK follows once it has passed the
        // check.
        QVERIFY(rowOf(dialog, fingerprintOf(leaf))->isSelected());
        QTRY_VERIFY_WITH_TIMEOUT(okButton(dialog)->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
        QCOMPARE(dialog.fingerprint(), QString::fromLatin1(fingerprintOf(leaf)));
    }

    void okOnlyWhenItAccepts_data()
    {
        QTest::addColumn<bool>("reread");
        QTest::addColumn<bool>("multiple");
        QTest::newRow("first listing") << false << false;
        QTest::newRow("first listing, multi selection") << false << true;
        QTest::newRow("Reread Keys") << true << false;
        QTest::newRow("Reread Keys, multi selection") << true << true;
    }

    // With a preselected key that passes the check, OK is enabled exactly when a click on it
    // accepts: not while the first listing or a re-read fetches the keys.
    void okOnlyWhenItAccepts()
    {
        QFETCH(bool, reread);
        QFETCH(bool, multiple);
        GpgME::Key leaf;
        // The leaf is listed with validation, so the preselected key already carries Validate.
        for (const GpgME::Key &key : Test::listKeys(GpgME::CMS, GpgME::Local | GpgME::Validate)) {
            if (fingerprintOf(key) == fpr(QStringLiteral("x509-leaf"))) {
                leaf = key;
            }
        }
        QVERIFY(!leaf.isNull());
        // For the first listing, jobs are held from before the dialog exists. For Reread Keys,
        // they are held only once the first listing has ended and OK has come on.
        std::optional<HeldJobs> held;
        if (!reread) {
            held.emplace();
        }
        KeySelectionDialog dialog(
            QStringLiteral("Pick"), QString(), {leaf}, KeySelectionDialog::AllKeys, multiple, false, nullptr, false);
        dialog.show();
        if (reread) {
            waitForListing(dialog);
            QTRY_VERIFY_WITH_TIMEOUT(okButton(dialog)->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
            held.emplace();
            QTest::mouseClick(buttonWithText(dialog, QStringLiteral("&Reread Keys")), Qt::LeftButton);
        }
        // At least two held jobs show that the listing has started and is stalled.
        QTRY_VERIFY_WITH_TIMEOUT(QGpgME::Testing::heldJobCount() >= 2, Vemo::Test::scaledMs(30000));
        QVERIFY(!okButton(dialog)->isEnabled());
        // Neither Ctrl+Return nor a click on OK accepts while the listing is held. The dialog
        // stays open, and its result keeps QDialog's initial value, Rejected.
        QTest::keyClick(&dialog, Qt::Key_Return, Qt::ControlModifier);
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        // Once released, the listing ends, the preselection is checked, and OK accepts.
        held->release();
        QTRY_VERIFY_WITH_TIMEOUT(okButton(dialog)->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.fingerprints(), QStringList {QString::fromLatin1(fingerprintOf(leaf))});
    }

    // The option form lists nothing by itself; OK waits for a checked choice.
    void optionConstructorShowsTheKeysItIsGiven()
    {
        // The option form with the remember-choice box starts no listing of its own.
        KeySelectionDialog dialog(nullptr, KeySelectionDialog::RememberChoiceBox);
        dialog.setText(QStringLiteral("Given keys"));
        dialog.show();
        QVERIFY(!okButton(dialog)->isEnabled());
        // This form has no Reread Keys button.
        QVERIFY(!buttonWithText(dialog, QStringLiteral("&Reread Keys")));
        waitUntilIdle(dialog);
        QCOMPARE(listView(dialog)->topLevelItemCount(), 0);

        // The null key in the middle is skipped: three entries give two rows.
        dialog.setKeys(
            {Test::fixtureKey(QStringLiteral("other-1")), GpgME::Key(), Test::fixtureKey(QStringLiteral("full"))});
        QTRY_COMPARE_WITH_TIMEOUT(listView(dialog)->topLevelItemCount(), 2, Vemo::Test::scaledMs(30000));
        clickRow(dialog, fpr(QStringLiteral("full")));
        QTRY_VERIFY_WITH_TIMEOUT(okButton(dialog)->isEnabled(), Vemo::Test::scaledMs(listingTimeout));

        // The box starts unchecked, and clicking it sets rememberSelection.
        QVERIFY(!dialog.rememberSelection());
        dialog.findChild<QCheckBox *>()->click();
        QVERIFY(dialog.rememberSelection());
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(fingerprintOf(dialog.selectedKey()), fpr(QStringLiteral("full")));
    }

    void listingFailures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("text");

        // The error is formatted the way the dialog shows it, so rows can expect it inside the
        // message.
        const QString error = Formatting::errorAsString(GpgME::Error::fromCode(GPG_ERR_INV_ENGINE));
        // %1 takes the error text, for both the start failure and the error result.
        const QString listingError = QStringLiteral(
            "<qt><p>An error occurred while fetching the keys from the backend:</p><p><b>%1</b></p></qt>");
        // Both back-ends are disabled.
        QTest::newRow("no back-end") << "none" << QStringList {"Key Listing Failed"}
                                     << "No backends found for listing keys. Check your installation.";
        // Default-constructed scripted back-ends give the same message as having no back-end.
        QTest::newRow("no key-list job") << "no jobs" << QStringList {"Key Listing Failed"}
                                         << "No backends found for listing keys. Check your installation.";
        // Only the next job start fails, and the box reports its error.
        QTest::newRow("start fails") << "failed start" << QStringList {"Key Listing Failed"} << listingError.arg(error);
        // The OpenPGP listing returns bob together with an error; the CMS listing returns the
        // leaf.
        QTest::newRow("result with an error")
            << "error result" << QStringList {"Key Listing Failed"} << listingError.arg(error);
        // The third script field marks output as truncated: for OpenPGP only in this row, for both
        // protocols in the next, whose message counts 2 back-ends.
        QTest::newRow("one truncated") << "one truncated" << QStringList {"Key List Result"}
                                       << "<qt>One backend returned truncated output.<p>Not all available keys are "
                                          "shown</p></qt>";
        QTest::newRow("both truncated") << "both truncated" << QStringList {"Key List Result"}
                                        << "<qt>2 backends returned truncated output.<p>Not all available keys are "
                                           "shown</p></qt>";
    }

    void listingFailures()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, titles);
        QFETCH(QString, text);

        const GpgME::Key bob = Test::fixtureKey(QStringLiteral("other-1"));
        const GpgME::Key leaf = Test::fixtureKey(QStringLiteral("x509-leaf"));
        const GpgME::Error error = GpgME::Error::fromCode(GPG_ERR_INV_ENGINE);
        std::unique_ptr<Test::ScriptedBackend> openpgp;
        std::unique_ptr<Test::ScriptedBackend> smime;
        if (setup == QLatin1String("none")) {
            QGpgME::Testing::setBackendDisabled(GpgME::OpenPGP, true);
            QGpgME::Testing::setBackendDisabled(GpgME::CMS, true);
        } else if (setup == QLatin1String("no jobs")) {
            openpgp = std::make_unique<Test::ScriptedBackend>();
            smime = std::make_unique<Test::ScriptedBackend>();
        } else if (setup == QLatin1String("failed start")) {
            QGpgME::Testing::failNextJobStart(error);
        } else if (setup == QLatin1String("error result")) {
            // Each script holds the keys delivered, the error and the truncation flag.
            openpgp = std::make_unique<Test::ScriptedBackend>(std::vector<Test::KeyListScript> {{{bob}, error, false}});
            smime = std::make_unique<Test::ScriptedBackend>(std::vector<Test::KeyListScript> {{{leaf}, {}, false}});
        } else {
            openpgp = std::make_unique<Test::ScriptedBackend>(std::vector<Test::KeyListScript> {{{bob}, {}, true}});
            smime = std::make_unique<Test::ScriptedBackend>(
                std::vector<Test::KeyListScript> {{{leaf}, {}, setup == QLatin1String("both truncated")}});
        }
        // Both overrides are set together; "none" and "failed start" keep the regular back-ends.
        if (openpgp) {
            QGpgME::Testing::setBackendOverride(GpgME::OpenPGP, openpgp.get());
            QGpgME::Testing::setBackendOverride(GpgME::CMS, smime.get());
        }

        ModalAnswerer answerer;
        KeySelectionDialog dialog(
            QStringLiteral("Pick"), QString(), noKeys, KeySelectionDialog::AllKeys, false, false, nullptr, false);
        dialog.show();
        // Waits for the box, then for the list to be usable, then briefly, so a second box would
        // appear before the titles are compared. Exactly one box is expected.
        QTRY_VERIFY_WITH_TIMEOUT(!answerer.seen().isEmpty(), Vemo::Test::scaledMs(listingTimeout));
        QTRY_VERIFY_WITH_TIMEOUT(listView(dialog)->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
        QTest::qWait(Vemo::Test::scaledMs(50));
        QCOMPARE(answerer.titles(), titles);
        // On failure the texts of the box are printed.
        QVERIFY2(
            answerer.seen().first().contains(text), qPrintable(answerer.seen().first().texts.join(QLatin1Char('|'))));

        // Whatever was listed is shown; the list is usable again.
        if (setup == QLatin1String("failed start")) {
            // The failed start hits the OpenPGP listing here: the certificate still arrives, bob
            // never does.
            QTRY_VERIFY_WITH_TIMEOUT(rowOf(dialog, fingerprintOf(leaf)), Vemo::Test::scaledMs(listingTimeout));
            QVERIFY(!rowOf(dialog, fingerprintOf(bob)));
        } else if (openpgp && setup != QLatin1String("no jobs")) {
            QVERIFY(rowOf(dialog, fingerprintOf(bob)));
            QVERIFY(rowOf(dialog, fingerprintOf(leaf)));
        }
    }

    // An application's dialog whose parent goes while the box of a listing that cannot start is
    // up: the box comes from the event loop, after the constructor, so the application's pointer
    // to the dialog follows its deletion. Without a failure the dialog lists as before.
    void parentDeletedInsideTheFirstListingsBox_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("no back-end") << "none" << QStringList {"Key Listing Failed"};
        QTest::newRow("start fails") << "failed start" << QStringList {"Key Listing Failed"};
        QTest::newRow("the listing starts") << "" << QStringList {};
    }

    void parentDeletedInsideTheFirstListingsBox()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, titles);

        if (setup == QLatin1String("none")) {
            QGpgME::Testing::setBackendDisabled(GpgME::OpenPGP, true);
            QGpgME::Testing::setBackendDisabled(GpgME::CMS, true);
        } else if (setup == QLatin1String("failed start")) {
            QGpgME::Testing::failNextJobStart(GpgME::Error::fromCode(GPG_ERR_INV_ENGINE));
        }
        // The QPointer becomes null once the widget is deleted.
        QPointer<QWidget> parent = new QWidget;
        // Deleting the parent from inside a box also deletes the dialog, its child, while the
        // listing's box is still up.
        ModalAnswerer answerer([&parent](QDialog *) { delete parent.data(); });
        QPointer<KeySelectionDialog> dialog = new KeySelectionDialog(
            QStringLiteral("Pick"), QString(), noKeys, KeySelectionDialog::AllKeys, false, false, parent, true);
        // Nothing ran in the constructor: no box, no listing yet.
        QVERIFY(dialog);
        QVERIFY(answerer.seen().isEmpty());
        QCOMPARE(QGpgME::Testing::runningJobCount(), 0);
        answerer.ignore(dialog);
        dialog->show();

        // Without a failure the dialog lists every key, and the parent is then deleted by hand.
        if (titles.isEmpty()) {
            waitForListing(*dialog);
            QCOMPARE(shownFingerprints(*dialog).size(), Test::fixtureRoles().size() + extra.size());
            delete parent.data();
        } else {
            // With a failure the box deletes the parent, and the QPointer becoming null shows it
            // happened.
            QTRY_VERIFY_WITH_TIMEOUT(!parent, Vemo::Test::scaledMs(listingTimeout));
        }
        // Either way the dialog was deleted with its parent.
        QVERIFY(!dialog);
        QCOMPARE(answerer.titles(), titles);
    }

    void validationThatGivesNoKey_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<uint>("mask");
        QTest::addColumn<int>("validatingJobs");
        QTest::addColumn<bool>("accepted");
        const uint all = KeySelectionDialog::AllKeys;
        QTest::newRow("the listing returns nothing") << "other-1" << all << 1 << true;
        QTest::newRow("the listing returns nothing, the key as it is fails the check")
            << "other-1" << (all | KeySelectionDialog::UseTrusted) << 1 << false;
        QTest::newRow("no back-end for the key's protocol") << "x509-leaf" << all << 0 << true;
    }

    // A key the caller gave that the validating listing does not return is judged as it is; the
    // list is usable again and the key is not sent to the engine over and over.
    void validationThatGivesNoKey()
    {
        QFETCH(QString, role);
        QFETCH(uint, mask);
        QFETCH(int, validatingJobs);
        QFETCH(bool, accepted);

        GpgME::Key unvalidated;
        // x509 roles are certificates and are listed with CMS.
        const GpgME::Protocol protocol = role.startsWith(QLatin1String("x509")) ? GpgME::CMS : GpgME::OpenPGP;
        for (const GpgME::Key &key : Test::listKeys(protocol, GpgME::Local)) {
            if (fingerprintOf(key) == fpr(role)) {
                unvalidated = key;
            }
        }
        QVERIFY(!unvalidated.isNull());
        // The key must lack Validate for the dialog to ask for a validating listing.
        QVERIFY(!(unvalidated.keyListMode() & GpgME::Validate));

        // Every listing of the scripted back-end delivers nothing; there is no S/MIME back-end.
        Test::ScriptedBackend openpgp({{{}, {}, false}});
        QGpgME::Testing::setBackendOverride(GpgME::OpenPGP, &openpgp);
        // With no CMS back-end, the certificate is never sent for validation.
        QGpgME::Testing::setBackendDisabled(GpgME::CMS, true);

        ModalAnswerer answerer;
        KeySelectionDialog dialog(QStringLiteral("Pick"), QString(), noKeys, mask, false, false, nullptr, false);
        dialog.show();
        // The empty first listing leaves no row, so only the enabled view marks its end.
        QTRY_VERIFY_WITH_TIMEOUT(listView(dialog)->isEnabled(), Vemo::Test::scaledMs(30000));
        // The unvalidated key becomes the only row.
        dialog.setKeys({unvalidated});
        QTRY_COMPARE_WITH_TIMEOUT(listView(dialog)->topLevelItemCount(), 1, Vemo::Test::scaledMs(30000));

        clickRow(dialog, fingerprintOf(unvalidated));
        QTRY_VERIFY_WITH_TIMEOUT(listView(dialog)->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
        QTRY_COMPARE_WITH_TIMEOUT(okButton(dialog)->isEnabled(), accepted, Vemo::Test::scaledMs(30000));
        waitUntilIdle(dialog);
        QVERIFY(listView(dialog)->isEnabled());
        QCOMPARE(okButton(dialog)->isEnabled(), accepted);
        // Counts the requests that asked for validation: one for the OpenPGP key, not one per
        // check, and none for the certificate.
        QCOMPARE(std::count(openpgp.validateRequests.begin(), openpgp.validateRequests.end(), true), validatingJobs);
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        // A click on OK closes the dialog only when it accepts.
        QCOMPARE(dialog.isVisible(), !accepted);
        if (accepted) {
            QCOMPARE(dialog.fingerprints(), QStringList {QString::fromLatin1(fpr(role))});
        }
        QVERIFY(answerer.seen().isEmpty());
    }

    void rereadKeepsTheSelection_data()
    {
        QTest::addColumn<bool>("multiple");
        QTest::newRow("single selection") << false;
        QTest::newRow("multi selection") << true;
    }

    // The keys come back with new rows; the selection comes back with them, by fingerprint.
    void rereadKeepsTheSelection()
    {
        QFETCH(bool, multiple);
        KeySelectionDialog dialog(
            QStringLiteral("Pick"), QString(), noKeys, KeySelectionDialog::AllKeys, multiple, false, nullptr, false);
        dialog.show();
        waitForListing(dialog);
        // chosen gathers the fingerprints that must be selected after the reread.
        QStringList chosen {QString::fromLatin1(fpr(QStringLiteral("other-1")))};
        clickRow(dialog, fpr(QStringLiteral("other-1")));
        if (multiple) {
            clickRow(dialog, fpr(QStringLiteral("x509-leaf")), Qt::ControlModifier);
            chosen << QString::fromLatin1(fpr(QStringLiteral("x509-leaf")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            listView(dialog)->isEnabled() && okButton(dialog)->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
        // Sorted, so the comparison ignores order.
        chosen.sort();

        // A listing that takes longer than the pause before a selection check, as on a large keyring.
        HeldJobs held;
        QTest::mouseClick(buttonWithText(dialog, QStringLiteral("&Reread Keys")), Qt::LeftButton);
        // The click disables the view at once.
        QVERIFY(!listView(dialog)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(QGpgME::Testing::heldJobCount() >= 2, Vemo::Test::scaledMs(30000));
        QTest::qWait(Vemo::Test::scaledMs(400));
        held.release();
        // The selection is back when the listing ends, before the keys are checked again.
        QTRY_VERIFY_WITH_TIMEOUT(listView(dialog)->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
        // The selection is back as soon as the view is enabled, before OK comes on again.
        QCOMPARE(listView(dialog)->selectedItems().size(), chosen.size());
        QTRY_VERIFY_WITH_TIMEOUT(
            listView(dialog)->isEnabled() && okButton(dialog)->isEnabled(), Vemo::Test::scaledMs(listingTimeout));
        // Compares by fingerprint, because the rows are new objects after the reread.
        QStringList selected;
        for (const KeyListViewItem *item : listView(dialog)->selectedItems()) {
            selected << QString::fromLatin1(fingerprintOf(item->key()));
        }
        selected.sort();
        QCOMPARE(selected, chosen);
        QStringList got = dialog.fingerprints();
        got.sort();
        QCOMPARE(got, chosen);
    }

    // A re-read while a listing runs ends that listing: every key is shown once.
    void rereadWhileListing()
    {
        HeldJobs held;
        KeySelectionDialog dialog(
            QStringLiteral("Pick"), QString(), noKeys, KeySelectionDialog::AllKeys, false, false, nullptr, false);
        dialog.show();
        // Both jobs of the first listing are held.
        QTRY_COMPARE_WITH_TIMEOUT(QGpgME::Testing::heldJobCount(), 2, Vemo::Test::scaledMs(30000));
        QTest::mouseClick(buttonWithText(dialog, QStringLiteral("&Reread Keys")), Qt::LeftButton);
        // The first listing's jobs answer their cancel; the second listing's wait.
        QTRY_COMPARE_WITH_TIMEOUT(QGpgME::Testing::heldJobCount(), 2, Vemo::Test::scaledMs(30000));
        // A short pause before the release, so the second listing's held jobs are in place.
        QTest::qWait(Vemo::Test::scaledMs(100));
        held.release();
        waitForListing(dialog);
        waitUntilIdle(dialog);

        // A multiset keeps duplicate rows, which std::set would merge. Equal sizes mean every
        // fingerprint is shown once, and the total matches every key of the home.
        std::multiset<QByteArray> rows;
        for (int i = 0; i < listView(dialog)->topLevelItemCount(); ++i) {
            rows.insert(fingerprintOf(static_cast<KeyListViewItem *>(listView(dialog)->topLevelItem(i))->key()));
        }
        QCOMPARE(rows.size(), std::set<QByteArray>(rows.begin(), rows.end()).size());
        QCOMPARE(rows.size(), Test::fixtureRoles().size() + extra.size());
    }

    // A pasted text of any length is searched as it stands and costs one line in the log.
    void pastedHugeSearch()
    {
        KeySelectionDialog dialog(
            QStringLiteral("Pick"), QString(), noKeys, KeySelectionDialog::AllKeys, false, false, nullptr, false);
        dialog.show();
        waitForListing(dialog);
        QString pasted;
        // Seven-character chunks until the text reaches 200000 characters: 28572 chunks, 200004
        // characters. "(", "*" and "|" check that the text is not read as a pattern.
        while (pasted.size() < 200000) {
            pasted += QStringLiteral("-(*ali|");
        }
        QApplication::clipboard()->setText(pasted);
        auto *const field = dialog.findChild<QLineEdit *>();
        // Captures that logging category's records for the checks below.
        Test::LogCapture capture({QStringLiteral("org.travo.nimbe.vemo_ui")});
        field->setFocus();
        QTest::keySequence(field, QKeySequence::Paste);
        // QLineEdit keeps at most 32767 characters by default, so only a long text is required,
        // not the whole paste.
        QVERIFY(field->text().size() > 1000);
        QTRY_VERIFY_WITH_TIMEOUT(shownFingerprints(dialog).empty(), Vemo::Test::scaledMs(30000));
        waitUntilIdle(dialog);
        qsizetype filterLines = 0;
        // No record may hold the text at length, and exactly one record mentions slotFilter, so
        // the paste filters once.
        for (const Test::LogRecord &record : capture.records()) {
            QVERIFY2(record.message.size() < 1000, qPrintable(record.message.left(200)));
            filterLines += record.message.contains(QLatin1String("slotFilter")) ? 1 : 0;
        }
        QCOMPARE(filterLines, 1);
        QVERIFY(shownFingerprints(dialog).empty());
    }

    void certificateManagerStart_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("arguments");

        // The query carries a semicolon, "$HOME", backquotes and quotes. It must reach the program
        // as one argument.
        const QString query = QStringLiteral("bob@example.net; touch $HOME/pwned `id` \"x y\"");
        QTest::newRow("search for the initial query")
            << "Search for &External Certificates" << QStringList {QStringLiteral("--search"), query};
        // A plain start passes no arguments.
        QTest::newRow("plain start") << "&Start Certificate Manager" << QStringList {};
    }

    // A stand-in "vemora" first on PATH records the arguments it was started with.
    void certificateManagerStart()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, arguments);

        QTemporaryDir bin;
        const QString record = bin.filePath(QStringLiteral("args"));
        QFile script(bin.filePath(QStringLiteral("vemora")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes one argument per line to a temporary file beside itself, found through
        // $0, and renames it. The record therefore appears complete, and the QTRY below never
        // reads a half-written file.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"; mv \"$0.tmp\" \""
            + QFile::encodeName(record) + "\"\n");
        script.close();
        // Only the owner may read, write and run the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        // The script's directory comes first on PATH, so this script is found before any other
        // program of that name.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);

        ModalAnswerer answerer;
        const QString query = QStringLiteral("bob@example.net; touch $HOME/pwned `id` \"x y\"");
        KeySelectionDialog dialog(
            QStringLiteral("Pick"), QString(), query, KeySelectionDialog::AllKeys, false, false, nullptr, false);
        dialog.show();
        QTest::mouseClick(buttonWithText(dialog, button), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), Vemo::Test::scaledMs(30000));
        // PATH is restored once the program has run.
        qputenv("PATH", oldPath);

        QFile recorded(record);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        // Each argument ends with a newline, so splitting leaves an empty last item. With no
        // arguments the file is empty, and the list ends up empty.
        QStringList lines = QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        QCOMPARE(lines, arguments);
        // No file appeared in the home directory: the query travelled only as an argument.
        QVERIFY(!QFile::exists(QDir::homePath() + QStringLiteral("/pwned")));
        QVERIFY(answerer.seen().isEmpty());
    }

    void certificateManagerMissing()
    {
        QTemporaryDir emptyBin;
        const QByteArray oldPath = qgetenv("PATH");
        // PATH holds only an empty directory, so the program cannot be found.
        qputenv("PATH", QFile::encodeName(emptyBin.path()));
        ModalAnswerer answerer;
        KeySelectionDialog dialog(nullptr, KeySelectionDialog::CertManagerButton);
        dialog.show();
        QTest::mouseClick(buttonWithText(dialog, QStringLiteral("&Start Certificate Manager")), Qt::LeftButton);
        qputenv("PATH", oldPath);
        // Exactly one box appears, with this title and message.
        QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Certificate Manager Error")});
        QVERIFY(answerer.seen().first().contains(
            QStringLiteral("Could not start certificate manager; please check your installation.")));
    }

    void sizeAndHeaderAreKept()
    {
        {
            // The first dialog lives only in this block and is destroyed before the second is
            // built. What it keeps of its size and first column width is then there for the
            // second.
            KeySelectionDialog dialog(nullptr);
            dialog.show();
            dialog.resize(613, 457);
            listView(dialog)->header()->resizeSection(0, 211);
        }
        KeySelectionDialog dialog(nullptr);
        // The second dialog has the size even before it is shown.
        QCOMPARE(dialog.size(), QSize(613, 457));
        QCOMPARE(listView(dialog)->header()->sectionSize(0), 211);
    }
};

QTEST_MAIN(KeySelectionDialogTest)
#include "tst_keyselectiondialog.moc"
