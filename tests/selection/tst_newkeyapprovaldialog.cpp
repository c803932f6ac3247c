// The security approval dialog over the real key cache of the fixture home, driven as a user
// drives it: which combos it shows per protocol, the protocol choice, the OK button, the result,
// the rows' buttons, its key filters, and generating a new key for the sender with the engine
// (a stand-in pinentry of this test answers the passphrase prompts).

#include <Vemo/selection/newkeyapprovaldialog.h>

#include <Vemo/filters/formatting.h>
#include <Vemo/filters/keyfilter.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>
#include <Vemo/selection/keyselectioncombo.h>
#include <Vemo/selection/newkeyapprovaldialog_p.h>

#include "comboinput.h"
#include "support/fixturekeys.h"
#include "support/icontheme.h"
#include "support/logcapture.h"
#include "support/modelstack.h"
#include "support/timefactor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gpg-error.h>

#include <memory>
#include <tuple>

using namespace Vemo;
using Testing::ApprovalFilter;

namespace {

const QString generateText = QStringLiteral("Generate a new key pair");
const QString noSignText = QStringLiteral("Do not sign this email");
const QString noKeyText = QStringLiteral("No key. Recipient will be unable to decrypt.");

QString home()
{
    return QDir::fromNativeSeparators(qEnvironmentVariable("GNUPGHOME"));
}

// The stand-in pinentry answers every passphrase prompt with a fixed passphrase, unless a marker
// file next to it asks it to fail or to act as if the user cancelled.
const char pinentryScript[] = R"(#!/bin/sh
dir=$(dirname "$0")
echo "OK Pleased to meet you"
while IFS= read -r line; do
    case "$line" in
    GETPIN*)
        if [ -e "$dir/pinentry-cancel" ]; then echo "ERR 83886179 Operation cancelled <Pinentry>"
        elif [ -e "$dir/pinentry-fail" ]; then echo "ERR 83886081 General error <Pinentry>"
        else echo "S PIN_REPEATED"; echo "D Stand-in passphrase 42!"; echo "OK"; fi ;;
    BYE*) echo "OK closing connection"; exit 0 ;;
    *) echo "OK" ;;
    esac
done
)";

void setMarker(const QString &name, bool on)
{
    QFile marker(home() + QLatin1Char('/') + name);
    if (on) {
        QVERIFY(marker.open(QIODevice::WriteOnly));
    } else if (marker.exists()) {
        QVERIFY(marker.remove());
    }
}

// The role of the combo's current key, or its custom item's text in angle brackets.
QString shownEntry(const KeySelectionCombo *combo)
{
    const GpgME::Key key = combo->currentKey();
    return key.isNull() ? QLatin1Char('<') + combo->currentText() + QLatin1Char('>') : Test::role(key);
}

// "sign|encrypt <address> <role or <custom item>>" for every combo the user can see.
QStringList visibleCombos(const QDialog &dialog)
{
    QStringList result;
    const auto combos = dialog.findChildren<KeySelectionCombo *>();
    for (const KeySelectionCombo *combo : combos) {
        if (!combo->isVisibleTo(&dialog)) {
            continue;
        }
        result << QStringLiteral("%1 %2 %3")
                      .arg(combo->objectName() == QLatin1String("signing key") ? QStringLiteral("sign")
                                                                               : QStringLiteral("encrypt"),
                          combo->property("address").toString(), shownEntry(combo));
    }
    return result;
}

QStringList visibleTexts(const QDialog &dialog, const QString &objectName)
{
    QStringList result;
    const auto labels = dialog.findChildren<QWidget *>(objectName);
    for (const QWidget *widget : labels) {
        if (widget->isVisibleTo(&dialog)) {
            if (auto label = qobject_cast<const QLabel *>(widget)) {
                result << label->text();
            } else if (auto button = qobject_cast<const QAbstractButton *>(widget)) {
                result << button->text();
            }
        }
    }
    return result;
}

KeySelectionCombo *findCombo(
    const QDialog &dialog, const QString &objectName, const QString &address, ApprovalFilter filter)
{
    const auto combos = dialog.findChildren<KeySelectionCombo *>(objectName);
    for (KeySelectionCombo *combo : combos) {
        if (combo->property("address").toString() == address && combo->keyFilter() == Testing::approvalFilter(filter)) {
            return combo;
        }
    }
    return nullptr;
}

// On the round mark: the rest of a radio button's width is not its click area.
void clickRadio(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
}

void choose(KeySelectionCombo *combo, const QString &text)
{
    const int row = combo->findText(text);
    QVERIFY2(row >= 0, qPrintable(text));
    Test::chooseRow(combo, row);
}

void chooseKey(KeySelectionCombo *combo, const QString &role)
{
    const int row = combo->findData(QString::fromLatin1(Test::fingerprint(role)), FingerprintRole);
    QVERIFY2(row >= 0, qPrintable(role));
    Test::chooseRow(combo, row);
}

// The row's address filter switched off, as the user does to see every key.
void showAllKeys(KeySelectionCombo *combo)
{
    for (QPushButton *button : combo->parentWidget()->findChildren<QPushButton *>()) {
        if (button->accessibleName() == QLatin1String("Show All")) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    QVERIFY(combo->idFilter().isEmpty());
}

// The one visible encryption combo of an address.
KeySelectionCombo *encryptionComboOf(const QDialog &dialog, const QString &address)
{
    KeySelectionCombo *result = nullptr;
    for (KeySelectionCombo *combo : dialog.findChildren<KeySelectionCombo *>(QStringLiteral("encryption key"))) {
        if (combo->property("address").toString() == address && combo->isVisibleTo(&dialog)) {
            if (result) {
                qWarning() << "more than one visible encryption combo for" << address;
                return nullptr;
            }
            result = combo;
        }
    }
    return result;
}

QPushButton *okOf(const QDialog &dialog)
{
    return dialog.findChild<QPushButton *>(QStringLiteral("ok button"));
}

// Waits until every combo of the dialog has run its first listing; call it before the event loop
// runs after the dialog was made.
void settle(const QDialog &dialog)
{
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const auto combos = dialog.findChildren<KeySelectionCombo *>();
    for (KeySelectionCombo *combo : combos) {
        spies.push_back(std::make_unique<QSignalSpy>(combo, &KeySelectionCombo::keyListingFinished));
    }
    for (const auto &spy : spies) {
        QTRY_VERIFY_WITH_TIMEOUT(spy->count() > 0, Vemo::Test::scaledMs(30000));
    }
}

// Answers every error box that opens while it lives with OK and records its title and text.
class BoxWatcher
{
public:
    BoxWatcher()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            auto box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            auto text = box ? box->findChild<QWidget *>(QStringLiteral("tv_messagebox_text")) : nullptr;
            if (!text) {
                return;
            }
            seen << box->windowTitle() + QStringLiteral(": ") + text->property("text").toString();
            QTest::mouseClick(box->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        timer.start();
    }

    QStringList seen;

private:
    QTimer timer;
};

KeyResolver::Solution solution(
    GpgME::Protocol protocol, const QStringList &signingRoles, const QList<std::pair<QString, QStringList>> &encryption)
{
    KeyResolver::Solution result;
    result.protocol = protocol;
    for (const QString &role : signingRoles) {
        result.signingKeys.push_back(Test::fixtureKey(role));
    }
    for (const auto &[address, roles] : encryption) {
        auto &keys = result.encryptionKeys[address];
        for (const QString &role : roles) {
            keys.push_back(Test::fixtureKey(role));
        }
    }
    return result;
}

// Olivia has a key of each protocol; bob only OpenPGP, the leaf user only S/MIME.
KeyResolver::Solution oliviaOpenPGP()
{
    return solution(GpgME::OpenPGP, {"own-rsa"},
        {{"olivia@example.org", {"own-rsa"}}, {"bob@example.net", {"other-1"}}, {"leaf.user@example.org", {}}});
}

KeyResolver::Solution oliviaCMS()
{
    return solution(GpgME::CMS, {"x509-own"},
        {{"olivia@example.org", {"x509-own"}}, {"bob@example.net", {}}, {"leaf.user@example.org", {"x509-leaf"}}});
}

const QString olivia = QStringLiteral("olivia@example.org");

} // namespace

class NewKeyApprovalDialogTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<KeyCache> cache;
    QTemporaryDir themeDir;

    // A sign-only dialog for a sender without any key, in OpenPGP.
    std::unique_ptr<NewKeyApprovalDialog> generatingDialog(const QString &sender, bool encrypt)
    {
        KeyResolver::Solution preferred;
        preferred.protocol = GpgME::OpenPGP;
        if (encrypt) {
            preferred.encryptionKeys[sender] = {};
        }
        auto dialog = std::make_unique<NewKeyApprovalDialog>(
            encrypt, true, sender, preferred, KeyResolver::Solution(), false, GpgME::OpenPGP);
        dialog->show();
        settle(*dialog);
        return dialog;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qRegisterMetaType<GpgME::Key>();

        // Themed icons come from a tiny test theme, so that their names can be compared.
        QVERIFY(themeDir.isValid());
        QVERIFY(Test::useTestIconTheme(
            themeDir.path(), {"quorl-add-filters", "quorl-remove-filters", "document-new", "help-contextual"}));

        QFile script(home() + QStringLiteral("/pinentry-standin.sh"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        QVERIFY(script.write(pinentryScript) > 0);
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile agentConf(home() + QStringLiteral("/gpg-agent.conf"));
        QVERIFY(agentConf.open(QIODevice::Append));
        agentConf.write("pinentry-program " + QFile::encodeName(script.fileName()) + '\n');
        agentConf.close();
        // Quick keys, so that generating one takes a moment instead of minutes.
        QFile gpgConf(home() + QStringLiteral("/gpg.conf"));
        QVERIFY(gpgConf.open(QIODevice::Append));
        gpgConf.write("default-new-key-algo ed25519/cert,sign+cv25519/encr\n");
        gpgConf.close();
        QProcess::execute(QStringLiteral("gpgconf"), {QStringLiteral("--reload"), QStringLiteral("gpg-agent")});

        cache = KeyCache::mutableInstance();
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        cache->reload();
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
    }

    void cleanup()
    {
        QGpgME::Testing::resetAll();
        setMarker(QStringLiteral("pinentry-fail"), false);
        setMarker(QStringLiteral("pinentry-cancel"), false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase() { cache.reset(); }

    void approvalFilters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("matches");

        const auto rows
            = [](ApprovalFilter filter, const char *name, const QList<std::pair<const char *, bool>> &cases) {
                  for (const auto &[role, matches] : cases) {
                      QTest::addRow("%s, %s", name, role) << int(filter) << QString::fromLatin1(role) << matches;
                  }
              };
        rows(ApprovalFilter::Encrypt, "encrypt",
            {{"other-1", true}, {"x509-leaf", true}, {"own-rsa", true}, {"x509-root", false}});
        rows(ApprovalFilter::OpenPGP, "OpenPGP",
            {{"other-1", true}, {"own-ed25519", true}, {"x509-leaf", false}, {"x509-own", false}});
        rows(ApprovalFilter::OpenPGPSign, "OpenPGP signing",
            {{"own-ed25519", true}, {"own-rsa", true}, {"other-1", false}, {"expired", false}, {"revoked", false},
                {"disabled", false}, {"x509-own", false}});
        rows(ApprovalFilter::SMIME, "S/MIME",
            {{"x509-leaf", true}, {"x509-own", true}, {"x509-root", false}, {"other-1", false}});
        rows(ApprovalFilter::SMIMESign, "S/MIME signing",
            {{"x509-own", true}, {"x509-leaf", false}, {"x509-intermediate", false}, {"own-rsa", false}});
    }

    void approvalFilters()
    {
        QFETCH(int, filter);
        QFETCH(QString, role);
        QFETCH(bool, matches);

        const GpgME::Key key = Test::fixtureKey(role);
        QVERIFY(!key.isNull());
        QCOMPARE(Testing::approvalFilter(ApprovalFilter(filter))->matches(key, KeyFilter::Filtering), matches);
    }

    // The rows a fixed or open format shows, with the keys the resolution found preselected.
    void rowsPerFormat_data()
    {
        QTest::addColumn<int>("forced");
        QTest::addColumn<bool>("allowMixed");
        QTest::addColumn<QStringList>("formatLabels");
        QTest::addColumn<QStringList>("radioButtons");
        QTest::addColumn<QStringList>("combos");

        QTest::newRow("forced OpenPGP") << int(GpgME::OpenPGP) << false
                                        << QStringList {"The message will be composed in OpenPGP format."}
                                        << QStringList {}
                                        << QStringList {"sign olivia@example.org own-rsa",
                                               "encrypt olivia@example.org own-rsa", "encrypt bob@example.net other-1",
                                               "encrypt leaf.user@example.org <" + noKeyText + ">"};
        QTest::newRow("forced S/MIME") << int(GpgME::CMS) << false
                                       << QStringList {"The message will be composed in S/MIME format."}
                                       << QStringList {}
                                       << QStringList {"sign olivia@example.org x509-own",
                                              "encrypt olivia@example.org x509-own",
                                              "encrypt bob@example.net <" + noKeyText + ">",
                                              "encrypt leaf.user@example.org x509-leaf"};
        QTest::newRow("open format, no mixing")
            << int(GpgME::UnknownProtocol) << false << QStringList {} << QStringList {"OpenPGP", "S/MIME"}
            << QStringList {"sign olivia@example.org own-rsa", "encrypt olivia@example.org own-rsa",
                   "encrypt bob@example.net other-1", "encrypt leaf.user@example.org <" + noKeyText + ">"};
    }

    void rowsPerFormat()
    {
        QFETCH(int, forced);
        QFETCH(bool, allowMixed);
        QFETCH(QStringList, formatLabels);
        QFETCH(QStringList, radioButtons);
        QFETCH(QStringList, combos);

        NewKeyApprovalDialog dialog(
            true, true, olivia, oliviaOpenPGP(), oliviaCMS(), allowMixed, GpgME::Protocol(forced));
        dialog.show();
        settle(dialog);

        QCOMPARE(dialog.windowTitle(), QStringLiteral("Security approval"));
        QStringList labels;
        for (const QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->isVisibleTo(&dialog) && label->text().startsWith(QLatin1String("The message will be"))) {
                labels << label->text();
            }
        }
        QCOMPARE(labels, formatLabels);
        QStringList buttons;
        for (const char *name : {"openpgp button", "smime button", "both protocols button"}) {
            buttons << visibleTexts(dialog, QLatin1String(name));
        }
        QCOMPARE(buttons, radioButtons);
        QCOMPARE(visibleCombos(dialog), combos);
        QVERIFY(visibleTexts(dialog, QStringLiteral("protocol label")).isEmpty());
        QCOMPARE(okOf(dialog)->text(), QStringLiteral("OK"));
        QVERIFY(okOf(dialog)->isEnabled());
    }

    // Mixing allowed: switching the protocol shows and hides rows and re-filters the other
    // recipients' combos; the result holds the checked protocol and the changed keys.
    void protocolSwitchAndResult()
    {
        NewKeyApprovalDialog dialog(true, true, olivia, oliviaOpenPGP(), oliviaCMS(), true, GpgME::UnknownProtocol);
        dialog.show();
        settle(dialog);

        const auto openpgp = dialog.findChild<QAbstractButton *>(QStringLiteral("openpgp button"));
        const auto both = dialog.findChild<QAbstractButton *>(QStringLiteral("both protocols button"));
        QVERIFY(openpgp->isChecked());
        QVERIFY(dialog.findChild<QAbstractButton *>(QStringLiteral("smime button"))->isVisible());
        QVERIFY(visibleTexts(dialog, QStringLiteral("protocol label")).isEmpty());
        KeySelectionCombo *leaf = nullptr;
        for (KeySelectionCombo *combo : dialog.findChildren<KeySelectionCombo *>(QStringLiteral("encryption key"))) {
            if (combo->property("address") == QLatin1String("leaf.user@example.org")) {
                leaf = combo;
            }
        }
        QVERIFY(leaf);
        // The recipients' rows follow the checked protocol from the start: the leaf user's
        // certificate waits for S/MIME or both.
        QCOMPARE(leaf->keyFilter(), Testing::approvalFilter(ApprovalFilter::OpenPGP));
        QCOMPARE(visibleCombos(dialog),
            QStringList({"sign olivia@example.org own-rsa", "encrypt olivia@example.org own-rsa",
                "encrypt bob@example.net other-1", "encrypt leaf.user@example.org <" + noKeyText + ">"}));

        clickRadio(both);
        QVERIFY(both->isChecked());
        QCOMPARE(visibleTexts(dialog, QStringLiteral("protocol label")),
            QStringList({"OpenPGP", "S/MIME", "OpenPGP", "S/MIME"}));
        QCOMPARE(leaf->keyFilter(), Testing::approvalFilter(ApprovalFilter::Encrypt));
        QCOMPARE(visibleCombos(dialog),
            QStringList({"sign olivia@example.org own-rsa", "sign olivia@example.org x509-own",
                "encrypt olivia@example.org own-rsa", "encrypt olivia@example.org x509-own",
                "encrypt bob@example.net other-1", "encrypt leaf.user@example.org x509-leaf"}));

        clickRadio(openpgp);
        QVERIFY(visibleTexts(dialog, QStringLiteral("protocol label")).isEmpty());
        QCOMPARE(leaf->keyFilter(), Testing::approvalFilter(ApprovalFilter::OpenPGP));
        clickRadio(both);

        // The user changes bob's key and signs with one key only.
        auto bob = findCombo(
            dialog, QStringLiteral("encryption key"), QStringLiteral("bob@example.net"), ApprovalFilter::Encrypt);
        QVERIFY(bob);
        // The address filter hides other people's keys: the user shows them all first.
        showAllKeys(bob);
        chooseKey(bob, QStringLiteral("full"));
        QCOMPARE(Test::role(bob->currentKey()), QStringLiteral("full"));
        choose(findCombo(dialog, QStringLiteral("signing key"), olivia, ApprovalFilter::SMIMESign), noSignText);

        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(okOf(dialog), Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        const KeyResolver::Solution result = dialog.result();
        QCOMPARE(result.protocol, GpgME::UnknownProtocol);
        QCOMPARE(result.signingKeys.size(), std::size_t(1));
        QCOMPARE(Test::role(result.signingKeys[0]), QStringLiteral("own-rsa"));
        QCOMPARE(result.encryptionKeys.keys(),
            QStringList({"bob@example.net", "leaf.user@example.org", "olivia@example.org"}));
        QCOMPARE(Test::role(result.encryptionKeys.value("bob@example.net").at(0)), QStringLiteral("full"));
        QCOMPARE(result.encryptionKeys.value(olivia).size(), std::size_t(2));

        // Opened and accepted again, the result is the choice of that time, not an addition to it.
        dialog.show();
        QTest::mouseClick(okOf(dialog), Qt::LeftButton);
        QCOMPARE(accepted.count(), 2);
        QCOMPARE(dialog.result().signingKeys.size(), std::size_t(1));
        QCOMPARE(dialog.result().encryptionKeys.value(olivia).size(), std::size_t(2));
    }

    void okButton_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QString>("recipientRole"); // the key preselected for eve@example.net
        QTest::addColumn<bool>("noKeyEverywhere");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("encrypting to usable keys") << true << "other-2" << false << true;
        QTest::newRow("encrypting, every combo on no key") << true << "other-2" << true << false;
        QTest::newRow("encrypting, one key cannot encrypt") << true << "expired" << false << false;
        QTest::newRow("signing only") << false << QString() << false << true;
    }

    void okButton()
    {
        QFETCH(bool, encrypt);
        QFETCH(QString, recipientRole);
        QFETCH(bool, noKeyEverywhere);
        QFETCH(bool, enabled);

        KeyResolver::Solution preferred = solution(GpgME::OpenPGP, {"own-rsa"}, {{olivia, {"own-rsa"}}});
        if (!recipientRole.isEmpty()) {
            preferred.encryptionKeys[QStringLiteral("eve@example.net")] = {Test::fixtureKey(recipientRole)};
        }
        NewKeyApprovalDialog dialog(encrypt, true, olivia, preferred, {}, false, GpgME::OpenPGP);
        dialog.show();
        settle(dialog);
        if (noKeyEverywhere) {
            for (KeySelectionCombo *combo :
                dialog.findChildren<KeySelectionCombo *>(QStringLiteral("encryption key"))) {
                choose(combo, noKeyText);
            }
        }
        // Not signing never blocks.
        choose(dialog.findChild<KeySelectionCombo *>(QStringLiteral("signing key")), noSignText);
        QCOMPARE(okOf(dialog)->isEnabled(), enabled);
        QCOMPARE(okOf(dialog)->text(), QStringLiteral("OK"));
        if (enabled) {
            QTest::mouseClick(okOf(dialog), Qt::LeftButton);
            QCOMPARE(dialog.result().signingKeys.size(), std::size_t(0));
        }
    }

    void rowsWithoutAddress_data()
    {
        QTest::addColumn<QString>("sender"); // null: none given
        QTest::addColumn<int>("format");
        for (const auto &[name, format] : {std::pair {"OpenPGP", GpgME::OpenPGP}, std::pair {"S/MIME", GpgME::CMS}}) {
            QTest::addRow("no sender, %s", name) << QString() << int(format);
            QTest::addRow("blank sender, %s", name) << QStringLiteral("  ") << int(format);
            QTest::addRow("a name without address, %s", name) << QStringLiteral("A Name") << int(format);
        }
    }

    // The rows of a sender without an address hold no key the user did not pick (keys without an
    // address, X.509 subjects and name-only user IDs, are no key of an empty address) and offer no
    // key pair to make, which would have no address either; OK encrypts to the recipient alone.
    void rowsWithoutAddress()
    {
        QFETCH(QString, sender);
        QFETCH(int, format);
        const QByteArray nameOnly = Test::makeKey(QStringLiteral("Nameless Stranger"), QStringLiteral("future-default"),
            QStringLiteral("default"), QStringLiteral("never"));
        QVERIFY(!nameOnly.isEmpty());
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        // Gone again for the tests after this one, however this one ends.
        const auto dropKey = qScopeGuard([this, &nameOnly, &done]() {
            Test::runGpg({QStringLiteral("--yes"), QStringLiteral("--delete-secret-and-public-key"),
                QString::fromLatin1(nameOnly)});
            done.clear();
            cache->reload();
            done.wait(Vemo::Test::scaledMs(30000));
        });
        cache->reload();
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        QVERIFY(!cache->findByFingerprint(nameOnly.constData()).isNull());

        const auto protocol = GpgME::Protocol(format);
        const QString recipient
            = protocol == GpgME::OpenPGP ? QStringLiteral("bob@example.net") : QStringLiteral("leaf.user@example.org");
        const KeyResolver::Solution preferred = solution(protocol, {},
            {{sender, {}},
                {recipient, {protocol == GpgME::OpenPGP ? QStringLiteral("other-1") : QStringLiteral("x509-leaf")}}});
        NewKeyApprovalDialog dialog(true, true, sender, preferred, {}, false, protocol);
        dialog.show();
        settle(dialog);
        for (const KeySelectionCombo *combo : dialog.findChildren<KeySelectionCombo *>()) {
            if (combo->property("address").toString() != sender) {
                continue;
            }
            QVERIFY2(combo->currentKey().isNull(), qPrintable(Test::role(combo->currentKey())));
            for (int row = 0; row < combo->count(); ++row) {
                QVERIFY2(
                    combo->itemText(row) != QLatin1String("Generate a new key pair"), qPrintable(combo->objectName()));
            }
        }
        QCOMPARE(okOf(dialog)->text(), QStringLiteral("OK"));
        QVERIFY(okOf(dialog)->isEnabled());
        QTest::mouseClick(okOf(dialog), Qt::LeftButton);
        const KeyResolver::Solution result = dialog.result();
        QVERIFY(result.signingKeys.empty());
        QVERIFY(result.encryptionKeys.value(sender).empty());
        QCOMPARE(result.encryptionKeys.value(recipient).size(), std::size_t(1));
    }

    void othersInAddressOrder()
    {
        const auto preferred
            = solution(GpgME::OpenPGP, {}, {{"zed@example.net", {}}, {olivia, {"own-rsa"}}, {"amy@example.net", {}}});
        NewKeyApprovalDialog dialog(true, false, olivia, preferred, {}, false, GpgME::OpenPGP);
        const auto others = dialog.findChild<QGroupBox *>(QStringLiteral("encrypt-to-others box"));
        QVERIFY(others);
        QStringList addresses;
        for (const QLabel *label : others->findChildren<QLabel *>()) {
            addresses << label->text();
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QCOMPARE(addresses, QStringList({"amy@example.net", "zed@example.net"}));
        QCOMPARE(dialog.findChild<QGroupBox *>(QStringLiteral("encrypt-to-self box"))->title(),
            QStringLiteral("Encrypt to self (olivia@example.org):"));
    }

    // Addresses of either solution get rows, and the result names every one of them, without keys
    // where the user chose none.
    void everyRecipientIsShownAndReported()
    {
        const auto preferred = solution(GpgME::OpenPGP, {}, {{olivia, {"own-rsa"}}, {"zed@example.net", {}}});
        const auto alternative = solution(GpgME::CMS, {}, {{olivia, {"x509-own"}}, {"amy@example.net", {}}});
        NewKeyApprovalDialog dialog(true, false, olivia, preferred, alternative, false, GpgME::UnknownProtocol);
        dialog.show();
        settle(dialog);
        QStringList addresses;
        for (const QLabel *label :
            dialog.findChild<QGroupBox *>(QStringLiteral("encrypt-to-others box"))->findChildren<QLabel *>()) {
            addresses << label->text();
        }
        QCOMPARE(addresses, QStringList({"amy@example.net", "zed@example.net"}));
        QCOMPARE(visibleCombos(dialog),
            QStringList({"encrypt olivia@example.org own-rsa", "encrypt amy@example.net <" + noKeyText + ">",
                "encrypt zed@example.net <" + noKeyText + ">"}));

        QTest::mouseClick(okOf(dialog), Qt::LeftButton);
        const KeyResolver::Solution result = dialog.result();
        QCOMPARE(result.encryptionKeys.keys(), QStringList({"amy@example.net", olivia, "zed@example.net"}));
        QVERIFY(result.encryptionKeys.value("amy@example.net").empty());
        QVERIFY(result.encryptionKeys.value("zed@example.net").empty());
        QCOMPARE(result.encryptionKeys.value(olivia).size(), std::size_t(1));
    }

    // "user@example.org" is in the leaf user's certificate, which is not the recipient's: it is
    // never chosen for him unasked, neither at first nor when the protocol changes; what the user
    // chose stays while it is offered.
    void recipientKeepsTheChoice()
    {
        const QString user = QStringLiteral("user@example.org");
        const auto preferred = solution(GpgME::OpenPGP, {}, {{olivia, {"own-rsa"}}, {user, {}}});
        NewKeyApprovalDialog dialog(true, false, olivia, preferred, {}, true, GpgME::UnknownProtocol);
        dialog.show();
        settle(dialog);
        const auto combos = dialog.findChildren<KeySelectionCombo *>(QStringLiteral("encryption key"));
        KeySelectionCombo *combo = nullptr;
        for (KeySelectionCombo *c : combos) {
            if (c->property("address") == user) {
                combo = c;
            }
        }
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), noKeyText);

        const auto openpgp = dialog.findChild<QAbstractButton *>(QStringLiteral("openpgp button"));
        const auto smime = dialog.findChild<QAbstractButton *>(QStringLiteral("smime button"));
        const auto both = dialog.findChild<QAbstractButton *>(QStringLiteral("both protocols button"));
        clickRadio(smime);
        QVERIFY(combo->findData(QString::fromLatin1(Test::fingerprint("x509-leaf")), FingerprintRole) >= 0);
        QCOMPARE(combo->currentText(), noKeyText);
        clickRadio(both);
        QCOMPARE(combo->currentText(), noKeyText);

        // The user picks the certificate after all: it stays while it is offered.
        chooseKey(combo, QStringLiteral("x509-leaf"));
        clickRadio(smime);
        QCOMPARE(Test::role(combo->currentKey()), QStringLiteral("x509-leaf"));
        clickRadio(openpgp);
        QCOMPARE(combo->currentText(), noKeyText);
    }

    // A protocol that is no message format (3 is the one such value the enumeration can hold) lets
    // the user choose, as an open format does.
    void unsupportedForcedProtocol()
    {
        Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
        NewKeyApprovalDialog dialog(true, true, olivia, oliviaOpenPGP(), oliviaCMS(), true, GpgME::Protocol(3));
        QVERIFY(capture.contains(QStringLiteral("forced protocol 3 is neither OpenPGP nor S/MIME")));
        dialog.show();
        settle(dialog);
        QStringList buttons;
        for (const char *name : {"openpgp button", "smime button", "both protocols button"}) {
            buttons << visibleTexts(dialog, QLatin1String(name));
        }
        QCOMPARE(buttons, QStringList({"OpenPGP", "S/MIME", "Both OpenPGP and S/MIME"}));
        QVERIFY(dialog.findChild<QAbstractButton *>(QStringLiteral("openpgp button"))->isChecked());
    }

    // A recipient without a key, in a dialog that may mix protocols: the user looks through all
    // keys, chooses "No key" for them, then S/MIME: the combo's list of keys shrinks under the
    // chosen entry.
    void noKeyChosenThenSMIME()
    {
        const QString alice = QStringLiteral("alice@example.org");
        const QString zed = QStringLiteral("zed@example.net");
        const auto preferred = solution(GpgME::OpenPGP, {"own-ed25519"}, {{alice, {"own-ed25519"}}, {zed, {}}});
        NewKeyApprovalDialog dialog(true, true, alice, preferred, {}, true, GpgME::UnknownProtocol);
        dialog.show();
        settle(dialog);

        KeySelectionCombo *zedCombo = nullptr;
        for (KeySelectionCombo *combo : dialog.findChildren<KeySelectionCombo *>(QStringLiteral("encryption key"))) {
            if (combo->property("address").toString() == zed && combo->isVisibleTo(&dialog)) {
                zedCombo = combo;
            }
        }
        QVERIFY(zedCombo);
        const auto testers = Test::testModelStack(zedCombo->model());
        // The user looks through all keys first, then decides on none.
        showAllKeys(zedCombo);
        QVERIFY(zedCombo->count() > 2);
        choose(zedCombo, noKeyText);
        QCOMPARE(zedCombo->currentText(), noKeyText);
        clickRadio(dialog.findChild<QAbstractButton *>(QStringLiteral("smime button")));
        // The user's choice stays while it is offered: "No key" is still the last entry, after the
        // S/MIME keys, and still the current one.
        QCOMPARE(zedCombo->itemText(zedCombo->count() - 1), noKeyText);
        QCOMPARE(zedCombo->currentIndex(), zedCombo->count() - 1);
        QCOMPARE(zedCombo->currentText(), noKeyText);
        for (int row = 0; row < zedCombo->count() - 1; ++row) {
            QCOMPARE(zedCombo->itemData(row, KeyRole).value<GpgME::Key>().protocol(), GpgME::CMS);
        }
        QVERIFY(visibleCombos(dialog).contains(QStringLiteral("encrypt zed@example.net <%1>").arg(noKeyText)));
    }

    // Mixing allowed, the user switches to S/MIME, OpenPGP and back to both: each recipient's own
    // key (found by address, or given by the resolution like bob's override with carol's key)
    // comes back wherever the protocol offers it; what the user picked, "No key" too, stays
    // wherever it is offered and comes back with it.
    void switchingProtocolsKeepsTheKeys_data()
    {
        QTest::addColumn<QString>("pick"); // what the user picks for trent first: a role, "no key" or nothing
        QTest::addColumn<QStringList>("trent"); // trent's entry after S/MIME, OpenPGP and both

        const QString none = QLatin1Char('<') + noKeyText + QLatin1Char('>');
        QTest::newRow("nothing picked") << QString() << QStringList {none, "full", "full"};
        QTest::newRow("No key picked") << "no key" << QStringList {none, none, none};
        QTest::newRow("another OpenPGP key picked") << "marginal" << QStringList {none, "marginal", "marginal"};
        QTest::newRow("a certificate picked") << "x509-leaf" << QStringList {"x509-leaf", "full", "x509-leaf"};
    }

    void switchingProtocolsKeepsTheKeys()
    {
        QFETCH(QString, pick);
        QFETCH(QStringList, trent);

        const QString alice = QStringLiteral("alice@example.org");
        const QString trentAddress = QStringLiteral("trent@example.net");
        const QString leafAddress = QStringLiteral("leaf.user@example.org");
        const QString bobAddress = QStringLiteral("bob@example.net");
        const auto preferred = solution(GpgME::UnknownProtocol, {"own-ed25519"},
            {{alice, {"own-ed25519"}}, {trentAddress, {"full"}}, {leafAddress, {"x509-leaf"}},
                {bobAddress, {"other-2"}}});
        NewKeyApprovalDialog dialog(true, true, alice, preferred, {}, true, GpgME::UnknownProtocol);
        dialog.show();
        settle(dialog);
        const auto both = dialog.findChild<QAbstractButton *>(QStringLiteral("both protocols button"));
        QVERIFY(both->isChecked());
        KeySelectionCombo *trentCombo = encryptionComboOf(dialog, trentAddress);
        KeySelectionCombo *leafCombo = encryptionComboOf(dialog, leafAddress);
        KeySelectionCombo *bobCombo = encryptionComboOf(dialog, bobAddress);
        QVERIFY(trentCombo && leafCombo && bobCombo);
        QCOMPARE(shownEntry(trentCombo), QStringLiteral("full"));

        if (pick == QLatin1String("no key")) {
            choose(trentCombo, noKeyText);
        } else if (!pick.isEmpty()) {
            showAllKeys(trentCombo);
            chooseKey(trentCombo, pick);
        }

        const QString none = QLatin1Char('<') + noKeyText + QLatin1Char('>');
        // The button, then the leaf user's and bob's entries.
        const QList<std::tuple<const char *, QString, QString>> rounds {
            {"smime button", "x509-leaf", none},
            {"openpgp button", none, "other-2"},
            {"both protocols button", "x509-leaf", "other-2"},
        };
        for (int round = 0; round < rounds.size(); ++round) {
            const auto &[button, leaf, bob] = rounds[round];
            clickRadio(dialog.findChild<QAbstractButton *>(QLatin1String(button)));
            QCOMPARE(QStringList({shownEntry(trentCombo), shownEntry(leafCombo), shownEntry(bobCombo)}),
                QStringList({trent[round], leaf, bob}));
        }

        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(okOf(dialog), Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        const KeyResolver::Solution result = dialog.result();
        QCOMPARE(result.protocol, GpgME::UnknownProtocol);
        QStringList trentKeys;
        for (const GpgME::Key &key : result.encryptionKeys.value(trentAddress)) {
            trentKeys << Test::role(key);
        }
        QCOMPARE(trentKeys, trent.constLast() == none ? QStringList() : QStringList {trent.constLast()});
        QCOMPARE(result.encryptionKeys.value(leafAddress).size(), std::size_t(1));
        QCOMPARE(Test::role(result.encryptionKeys.value(leafAddress).at(0)), QStringLiteral("x509-leaf"));
        QCOMPARE(result.encryptionKeys.value(bobAddress).size(), std::size_t(1));
        QCOMPARE(Test::role(result.encryptionKeys.value(bobAddress).at(0)), QStringLiteral("other-2"));
    }

    // As the resolver opens the dialog after a resolution error without mixing: every address
    // without keys and no protocol of its own. The recipients' rows follow the checked protocol
    // from the start, so that the result never holds a key of another protocol than it names.
    void resolutionErrorResultHasOneProtocol()
    {
        const QString alice = QStringLiteral("alice@example.org");
        const QString trent = QStringLiteral("trent@example.net");
        const QString leaf = QStringLiteral("leaf.user@example.org");
        const auto preferred = solution(GpgME::UnknownProtocol, {}, {{alice, {}}, {trent, {}}, {leaf, {}}});
        NewKeyApprovalDialog dialog(true, true, alice, preferred, {}, false, GpgME::UnknownProtocol);
        dialog.show();
        settle(dialog);

        // Nothing clicked first; then S/MIME and OpenPGP again.
        const QList<std::tuple<const char *, GpgME::Protocol, QStringList>> rounds {
            {nullptr, GpgME::OpenPGP, {"own-ed25519", "full"}},
            {"smime button", GpgME::CMS, {"x509-leaf"}},
            {"openpgp button", GpgME::OpenPGP, {"own-ed25519", "full"}},
        };
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        for (const auto &[button, protocol, roles] : rounds) {
            if (button) {
                clickRadio(dialog.findChild<QAbstractButton *>(QLatin1String(button)));
            }
            QTest::mouseClick(okOf(dialog), Qt::LeftButton);
            QCOMPARE(accepted.count(), 1);
            accepted.clear();
            const KeyResolver::Solution result = dialog.result();
            QCOMPARE(result.protocol, protocol);
            QStringList found;
            for (const auto &keys : result.encryptionKeys) {
                for (const GpgME::Key &key : keys) {
                    QCOMPARE(key.protocol(), protocol);
                    found << Test::role(key);
                }
            }
            QCOMPARE(found, roles);
            for (const GpgME::Key &key : result.signingKeys) {
                QCOMPARE(key.protocol(), protocol);
            }
            dialog.show();
        }
    }

    // A click that asks to see all keys, or the matching ones again, changes no choice: the row
    // keeps its key, the user's pick ("No key" too) and the "No key" it fell back to, in every
    // format, on the sender's own rows as well; OK then takes what the row shows. Nobody and the
    // sender Alice have no certificate, Dave has only a disabled OpenPGP key; "Show All" offers
    // other people's keys (Leaf's and Olivia's certificates among them).
    void filterClicksChangeNoChoice_data()
    {
        QTest::addColumn<int>("format"); // the forced protocol
        QTest::addColumn<bool>("mixed");
        QTest::addColumn<QString>("radio"); // the protocol button the user clicks first, if any
        QTest::addColumn<QString>("kind"); // "sign" or "encrypt"
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("filter"); // the row's key filter, as ApprovalFilter
        QTest::addColumn<QString>("pick"); // what the user picks first: "no key" or nothing
        QTest::addColumn<QString>("shown"); // the row's entry before and after every click

        const QString none = QLatin1Char('<') + noKeyText + QLatin1Char('>');
        const QString noSign = QLatin1Char('<') + noSignText + QLatin1Char('>');
        const QString encrypt = QStringLiteral("encrypt");
        const QString sign = QStringLiteral("sign");
        const QString noKey = QStringLiteral("no key");
        const QString alice = QStringLiteral("alice@example.org");
        const QString nobody = QStringLiteral("nobody@example.com");
        const QString dave = QStringLiteral("dave@example.net");
        const QString trent = QStringLiteral("trent@example.net");
        const int openpgp = int(ApprovalFilter::OpenPGP);
        const int smime = int(ApprovalFilter::SMIME);
        for (const auto &[format, mixed, name] : {std::tuple {GpgME::OpenPGP, false, "OpenPGP"},
                 std::tuple {GpgME::CMS, false, "S/MIME"}, std::tuple {GpgME::UnknownProtocol, false, "open"},
                 std::tuple {GpgME::UnknownProtocol, true, "open, mixed"}}) {
            const int theirs = mixed ? int(ApprovalFilter::Encrypt) : format == GpgME::CMS ? smime : openpgp;
            // Mixing shows every row under "Both"; an open format without it shows S/MIME rows under "S/MIME".
            const QString both = mixed ? QStringLiteral("both protocols button") : QString();
            const QString toSMIME = format == GpgME::UnknownProtocol ? QStringLiteral("smime button") : QString();
            const auto row = [&](const char *what, const QString &radio) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), QLatin1String(what))))
                    << int(format) << mixed << radio;
            };
            row("recipient without a key", both) << encrypt << nobody << theirs << QString() << none;
            row("No key picked", both) << encrypt << nobody << theirs << noKey << none;
            if (format != GpgME::CMS) {
                row("recipient's key", both) << encrypt << trent << theirs << QString() << QStringLiteral("full");
                row("No key picked over the recipient's key", both) << encrypt << trent << theirs << noKey << none;
                row("key found by address", both)
                    << encrypt << dave << theirs << QString() << QStringLiteral("disabled");
                row("sender's own key", both)
                    << encrypt << alice << openpgp << QString() << QStringLiteral("own-ed25519");
                row("sender's own key, No key picked", QString()) << encrypt << alice << openpgp << noKey << none;
            }
            if (format != GpgME::OpenPGP) {
                row("S/MIME recipient without a certificate", toSMIME) << encrypt << dave << smime << QString() << none;
                row("sender's S/MIME copy without a certificate", mixed ? both : toSMIME)
                    << encrypt << alice << smime << QString() << none;
                row("sender's S/MIME signature without a certificate", mixed ? both : toSMIME)
                    << sign << alice << int(ApprovalFilter::SMIMESign) << QString() << noSign;
            }
        }
    }

    void filterClicksChangeNoChoice()
    {
        QFETCH(int, format);
        QFETCH(bool, mixed);
        QFETCH(QString, radio);
        QFETCH(QString, kind);
        QFETCH(QString, address);
        QFETCH(int, filter);
        QFETCH(QString, pick);
        QFETCH(QString, shown);

        const QString alice = QStringLiteral("alice@example.org");
        const auto protocol = GpgME::Protocol(format);
        // As the resolution leaves them: Alice and Trent have OpenPGP keys, nobody else has a key
        // the resolution takes.
        const bool withOpenPGP = protocol != GpgME::CMS;
        QList<std::pair<QString, QStringList>> encryption {{alice, {}}};
        if (withOpenPGP) {
            encryption[0].second << QStringLiteral("own-ed25519");
        }
        if (address != alice) {
            encryption.append({address,
                withOpenPGP && address == QLatin1String("trent@example.net") ? QStringList {"full"} : QStringList {}});
        }
        const auto preferred = solution(protocol == GpgME::CMS ? GpgME::CMS : GpgME::OpenPGP,
            withOpenPGP ? QStringList {"own-ed25519"} : QStringList {}, encryption);
        KeyResolver::Solution alternative;
        alternative.protocol = protocol == GpgME::UnknownProtocol && !mixed ? GpgME::CMS : GpgME::UnknownProtocol;
        NewKeyApprovalDialog dialog(true, true, alice, preferred, alternative, mixed, protocol);
        dialog.show();
        settle(dialog);

        if (!radio.isEmpty()) {
            clickRadio(dialog.findChild<QAbstractButton *>(radio));
        }
        const bool signing = kind == QLatin1String("sign");
        KeySelectionCombo *combo
            = findCombo(dialog, signing ? QStringLiteral("signing key") : QStringLiteral("encryption key"), address,
                ApprovalFilter(filter));
        QVERIFY(combo && combo->isVisibleTo(&dialog));
        if (!pick.isEmpty()) {
            choose(combo, noKeyText);
        }
        QCOMPARE(shownEntry(combo), shown);
        const int matching = combo->count();
        for (int click = 0; click < 5; ++click) {
            Test::clickFilterButton(combo);
            QCOMPARE(shownEntry(combo), shown);
            // Every other click shows all keys: more than the row's own.
            QCOMPARE(combo->count() > matching, click % 2 == 0);
        }

        QPushButton *ok = okOf(dialog);
        if (!ok->isEnabled()) {
            // Nobody could read the message, or a key shown cannot encrypt (Dave's disabled one).
            bool allNoKey = true;
            bool allUsable = true;
            for (const KeySelectionCombo *other :
                dialog.findChildren<KeySelectionCombo *>(QStringLiteral("encryption key"))) {
                if (other->isVisibleTo(&dialog)) {
                    allNoKey = allNoKey && other->currentText() == noKeyText;
                    allUsable
                        = allUsable && (other->currentKey().isNull() || canBeUsedForEncryption(other->currentKey()));
                }
            }
            QVERIFY(allNoKey || !allUsable);
            return;
        }
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        const KeyResolver::Solution result = dialog.result();
        const GpgME::Protocol rowProtocol
            = filter == int(ApprovalFilter::SMIME) || filter == int(ApprovalFilter::SMIMESign) ? GpgME::CMS
                                                                                               : GpgME::OpenPGP;
        QStringList taken;
        for (const GpgME::Key &key : signing ? result.signingKeys : result.encryptionKeys.value(address)) {
            // The sender's rows of the other protocol add their own keys.
            if (address != alice || key.protocol() == rowProtocol) {
                taken << Test::role(key);
            }
        }
        QCOMPARE(taken, shown.startsWith(QLatin1Char('<')) ? QStringList() : QStringList {shown});
    }

    // The row's buttons: the address filter goes off and comes back; details show the current
    // item's own tool tip.
    void rowButtons()
    {
        auto dialog = generatingDialog(QStringLiteral("nobody@example.org"), false);
        auto combo = dialog->findChild<KeySelectionCombo *>(QStringLiteral("signing key"));
        QCOMPARE(combo->currentText(), generateText);
        QPushButton *details = nullptr;
        QPushButton *filter = nullptr;
        for (QPushButton *button : combo->parentWidget()->findChildren<QPushButton *>()) {
            (button->accessibleName() == QLatin1String("Show Details") ? details : filter) = button;
        }
        QVERIFY(details && filter);

        QCOMPARE(combo->idFilter(), QStringLiteral("nobody@example.org"));
        QCOMPARE(filter->icon().name(), QStringLiteral("quorl-remove-filters"));
        QCOMPARE(filter->accessibleName(), QStringLiteral("Show All"));
        QTest::mouseClick(filter, Qt::LeftButton);
        QCOMPARE(combo->idFilter(), QString());
        QCOMPARE(filter->icon().name(), QStringLiteral("quorl-add-filters"));
        QCOMPARE(filter->toolTip(), QStringLiteral("Show keys matching the email address"));
        QTest::mouseClick(filter, Qt::LeftButton);
        QCOMPARE(combo->idFilter(), QStringLiteral("nobody@example.org"));
        QCOMPARE(filter->toolTip(), QStringLiteral("Show all keys"));

        choose(combo, generateText);
        QTest::mouseClick(details, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), Vemo::Test::scaledMs(30000));
        QVERIFY(QToolTip::text().startsWith(QLatin1String("Generate a new key using your email address.")));
        QToolTip::hideText();
    }

    // A sender without a key generates one: it becomes the choice of both combos that offered
    // it, and OK accepts only once they have listed it. A first attempt that fails leaves the
    // way open for a second one.
    void generateKeyForSender()
    {
        const QString sender = QStringLiteral("newbie@example.org");
        BoxWatcher boxes;
        auto dialog = generatingDialog(sender, true);
        auto signing = dialog->findChild<KeySelectionCombo *>(QStringLiteral("signing key"));
        auto encryption = dialog->findChild<KeySelectionCombo *>(QStringLiteral("encryption key"));
        QCOMPARE(signing->currentText(), generateText);
        QCOMPARE(encryption->currentText(), generateText);
        QCOMPARE(okOf(*dialog)->text(), QStringLiteral("Generate"));
        QVERIFY(okOf(*dialog)->isEnabled());

        setMarker(QStringLiteral("pinentry-fail"), true);
        QTest::mouseClick(okOf(*dialog), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChildren<QProgressDialog *>().isEmpty(), Vemo::Test::scaledMs(30000));
        QCOMPARE(signing->currentText(), generateText);
        setMarker(QStringLiteral("pinentry-fail"), false);

        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        QTest::mouseClick(okOf(*dialog), Qt::LeftButton);
        auto progress = dialog->findChild<QProgressDialog *>();
        QVERIFY(progress);
        QCOMPARE(progress->windowTitle(), QStringLiteral("Key generation"));
        QCOMPARE(progress->labelText(),
            QStringLiteral("Generating key for 'newbie@example.org'...\n\nThis can take several minutes."));
        // The new key's listing waits until the test lets it go.
        QGpgME::Testing::setHoldJobs(true);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChildren<QProgressDialog *>().isEmpty(), Vemo::Test::scaledMs(30000));
        QTRY_VERIFY_WITH_TIMEOUT(QGpgME::Testing::heldJobCount() > 0, Vemo::Test::scaledMs(30000));
        QVERIFY(okOf(*dialog)->isEnabled());
        QTest::mouseClick(okOf(*dialog), Qt::LeftButton);
        QCOMPARE(accepted.count(), 0);

        QSignalSpy listed(signing, &KeySelectionCombo::keyListingFinished);
        QGpgME::Testing::setHoldJobs(false);
        QGpgME::Testing::releaseHeldJobs();
        QVERIFY(listed.wait(Vemo::Test::scaledMs(30000)));
        QTRY_VERIFY_WITH_TIMEOUT(
            !signing->currentKey().isNull() && !encryption->currentKey().isNull(), Vemo::Test::scaledMs(30000));
        const GpgME::Key key = signing->currentKey();
        QCOMPARE(QString::fromStdString(key.userID(0).addrSpec()), sender);
        QCOMPARE(QByteArray(encryption->currentKey().primaryFingerprint()), QByteArray(key.primaryFingerprint()));
        QCOMPARE(okOf(*dialog)->text(), QStringLiteral("OK"));

        QTest::mouseClick(okOf(*dialog), Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(boxes.seen, QStringList());
        const KeyResolver::Solution result = dialog->result();
        QCOMPARE(result.protocol, GpgME::OpenPGP);
        QCOMPARE(result.signingKeys.size(), std::size_t(1));
        QCOMPARE(QByteArray(result.signingKeys[0].primaryFingerprint()), QByteArray(key.primaryFingerprint()));
        QCOMPARE(result.encryptionKeys.value(sender).size(), std::size_t(1));
    }

    // What the user sees when no key comes of it: an error is shown once, at the next OK with
    // another choice; a cancel shows nothing. The dialog can be accepted afterwards either way.
    void generationWithoutKey_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("boxAtGenerate");
        QTest::addColumn<QString>("boxAtOk");

        const QString failed = QStringLiteral("Operation Failed: ");
        QTest::newRow("no OpenPGP back-end")
            << "no back-end" << failed + Formatting::errorAsString(GpgME::Error::fromCode(GPG_ERR_NOT_SUPPORTED))
            << QString();
        QTest::newRow("fails to start") << "start fails" << QString()
                                        << failed
                + Formatting::errorAsString(GpgME::Error::fromCode(GPG_ERR_INV_ENGINE));
        QTest::newRow("engine fails") << "pinentry-fail" << QString() << failed + "*";
        QTest::newRow("cancelled in the progress dialog") << "cancel progress" << QString() << QString();
        QTest::newRow("cancelled at the passphrase prompt") << "pinentry-cancel" << QString() << QString();
    }

    void generationWithoutKey()
    {
        QFETCH(QString, way);
        QFETCH(QString, boxAtGenerate);
        QFETCH(QString, boxAtOk);

        BoxWatcher boxes;
        auto dialog = generatingDialog(QStringLiteral("nokey@example.org"), false);
        auto signing = dialog->findChild<KeySelectionCombo *>(QStringLiteral("signing key"));
        if (way == QLatin1String("no back-end")) {
            QGpgME::Testing::setBackendDisabled(GpgME::OpenPGP, true);
        } else if (way == QLatin1String("start fails")) {
            QGpgME::Testing::failNextJobStart(GpgME::Error::fromCode(GPG_ERR_INV_ENGINE));
        } else if (way == QLatin1String("cancel progress")) {
            QGpgME::Testing::setHoldJobs(true);
        } else {
            setMarker(way, true);
        }

        QTest::mouseClick(okOf(*dialog), Qt::LeftButton);
        // Nothing starts without a back-end.
        QCOMPARE(dialog->findChild<QProgressDialog *>() != nullptr, way != QLatin1String("no back-end"));
        if (way == QLatin1String("cancel progress")) {
            QTRY_VERIFY_WITH_TIMEOUT(QGpgME::Testing::heldJobCount() > 0, Vemo::Test::scaledMs(30000));
            auto progress = dialog->findChild<QProgressDialog *>();
            QVERIFY(progress);
            QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible(), Vemo::Test::scaledMs(30000));
            auto cancel = progress->findChild<QPushButton *>();
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChildren<QProgressDialog *>().isEmpty(), Vemo::Test::scaledMs(30000));
        QCOMPARE(boxes.seen, boxAtGenerate.isEmpty() ? QStringList() : QStringList {boxAtGenerate});
        QCOMPARE(signing->currentText(), generateText);
        QCOMPARE(okOf(*dialog)->text(), QStringLiteral("Generate"));
        QGpgME::Testing::resetAll();

        boxes.seen.clear();
        choose(signing, noSignText);
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        QTest::mouseClick(okOf(*dialog), Qt::LeftButton);
        if (!boxAtOk.isEmpty()) {
            QCOMPARE(accepted.count(), 0);
            QCOMPARE(boxes.seen.size(), 1);
            if (boxAtOk.endsWith(QLatin1Char('*'))) {
                QVERIFY2(boxes.seen[0].startsWith(boxAtOk.chopped(1)), qPrintable(boxes.seen[0]));
                QVERIFY(boxes.seen[0].size() > boxAtOk.size());
            } else {
                QCOMPARE(boxes.seen[0], boxAtOk);
            }
            // Shown once: the next OK goes through.
            QTest::mouseClick(okOf(*dialog), Qt::LeftButton);
        }
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(boxes.seen.size(), boxAtOk.isEmpty() ? 0 : 1);
        QVERIFY(dialog->result().signingKeys.empty());
    }
};

QTEST_MAIN(NewKeyApprovalDialogTest)
#include "tst_newkeyapprovaldialog.moc"
