// The OpenPGP certificate creation dialog, driven as a user does: configured fields, offered and
// preselected algorithms, the passphrase and expiry options, the acceptance check with its error
// boxes, and the key parameters it hands back, which the real engine turns into a key.

#include "support/fakecryptoconfig.h"
#include "support/labelfit.h"
#include "support/logcapture.h"
#include "support/modalanswerer.h"
#include "support/timefactor.h"

#include <Vemo/engine/keyparameters.h>
#include <Vemo/engine/keyusage.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvdatecombobox.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>
#include <Vemo/widgets/animatedexpander.h>
#include <Vemo/widgets/expiration_p.h>
#include <Vemo/widgets/openpgpcertificatecreationdialog.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <gpgme++/context.h>
#include <gpgme++/data.h>
#include <gpgme++/global.h>
#include <gpgme++/key.h>
#include <gpgme++/keygenerationresult.h>

using namespace Vemo;
using QGpgME::Testing::FakeCryptoConfig;

namespace {

// Settings group for every entry the tests write; cleanup() deletes the whole group, so each test
// starts from the dialog's built-in defaults plus only what it writes itself.
const QString group = QStringLiteral("CertificateCreationWizard");
// Only log records of this category are captured; algorithms() then compares just their warnings,
// in order.
const QString logCategory = QStringLiteral("org.travo.nimbe.libvemo");
// The fixed "today" that init() installs through Testing::setExpirationToday. Expected dates
// follow from it: the default expiry 2027-6-10 is three years on, the earliest allowed day
// 6/11/2024 is one day on, and a 30-day maximum ends on 7/10/2024.
const QDate today(2024, 6, 10);

// Every algorithm the dialog can offer, in combo box order. QCOMPARE against offered() therefore
// checks the order too, and allAlgorithms.first() is what stays current when no engine default
// applies.
const QStringList allAlgorithms {QStringLiteral("brainpoolP256r1"), QStringLiteral("brainpoolP384r1"),
    QStringLiteral("brainpoolP512r1"), QStringLiteral("curve25519"), QStringLiteral("curve448"),
    QStringLiteral("nistp256"), QStringLiteral("nistp384"), QStringLiteral("nistp521"), QStringLiteral("rsa2048"),
    QStringLiteral("rsa3072"), QStringLiteral("rsa4096")};

// What a message box showed; recorded and closed from a zero-delay timer started before the
// action that opens it.
struct BoxRecord
{
    // Stays false when no modal widget was active as the timer fired, which is how clickOk()
    // reports that OK opened no box.
    bool seen = false;
    QString kind; // "error" or "information"
    // Read through the "text" property of the child named tv_messagebox_text, so any widget type
    // with that property is accepted.
    QString text;
    // Rows of the child list widget, in order; empty when the box has no such list, as for a box
    // that reports a single problem.
    QStringList items;
};

// Queues the recording for the next event loop pass. When OK opens a modal box, the box's own
// event loop runs the timer while it is shown, and reject() closes it so the test can go on. The
// record is captured by reference and has to exist when the timer fires.
void answerNextBox(BoxRecord &record)
{
    QTimer::singleShot(0, qApp, [&record]() {
        auto box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        record.seen = true;
        // The box's object name carries its kind, which expiryBounded compares with "error".
        record.kind = box->objectName();
        if (auto text = box->findChild<QWidget *>(QStringLiteral("tv_messagebox_text"))) {
            record.text = text->property("text").toString();
        }
        if (auto list = box->findChild<QListWidget *>(QStringLiteral("tv_messagebox_list"))) {
            for (int i = 0; i < list->count(); ++i) {
                record.items.append(list->item(i)->text());
            }
        }
        box->reject();
    });
}

// Locates the dialog's widgets by type and text instead of object names: the two line edits, the
// combo boxes, the check boxes, the first label, the expander and OK. The search runs on each
// construction, so helpers can build a throwaway Form from the dialog alone.
struct Form
{
    explicit Form(OpenPGPCertificateCreationDialog &dialog)
    {
        // Of the line edits outside a combo box, the first one found becomes name and each later
        // one email. This depends on findChildren() returning the name field before the email
        // field.
        const QList<QLineEdit *> edits = dialog.findChildren<QLineEdit *>();
        for (QLineEdit *edit : edits) {
            // The date combo box has a line edit of its own.
            if (!qobject_cast<QComboBox *>(edit->parentWidget())) {
                (name ? email : name) = edit;
            }
        }
        // Any combo box other than the date combo is taken as the algorithm selector; with
        // several, the last one found wins.
        for (QComboBox *combo : dialog.findChildren<QComboBox *>()) {
            if (auto date = qobject_cast<TvDateComboBox *>(combo)) {
                expiryDate = date;
            } else {
                algorithm = combo;
            }
        }
        // Check boxes are told apart only by their text: one mentioning "passphrase", one
        // mentioning "teams", and any other is taken as the expiry switch. Changing those texts
        // breaks the tests that use them.
        for (QCheckBox *box : dialog.findChildren<QCheckBox *>()) {
            if (box->text().contains(QLatin1String("passphrase"))) {
                passphrase = box;
            } else if (box->text().contains(QLatin1String("teams"))) {
                teamKey = box;
            } else {
                expiry = box;
            }
        }
        // value(0) gives the first label found, or null when there is none; the tests rely on the
        // info text being the first QLabel child.
        info = dialog.findChildren<QLabel *>().value(0);
        expander = dialog.findChild<AnimatedExpander *>();
        // Requires the dialog to contain a button box with an OK button.
        ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    }

    // Algorithm names in combo box order, for comparison with lists such as allAlgorithms.
    QStringList offered() const
    {
        QStringList names;
        for (int i = 0; i < algorithm->count(); ++i) {
            names.append(algorithm->itemText(i));
        }
        return names;
    }

    QLineEdit *name = nullptr;
    QLineEdit *email = nullptr;
    QComboBox *algorithm = nullptr;
    TvDateComboBox *expiryDate = nullptr;
    QCheckBox *passphrase = nullptr;
    QCheckBox *teamKey = nullptr;
    QCheckBox *expiry = nullptr;
    QLabel *info = nullptr;
    AnimatedExpander *expander = nullptr;
    QPushButton *ok = nullptr;
};

// Without Return: in a dialog that would press the default button.
void typeInto(QLineEdit *edit, const QString &text)
{
    // Select-all followed by Backspace empties the field, so the typed text replaces its content
    // instead of being appended.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Clicks OK; the box it opens, if any, is recorded and closed.
BoxRecord clickOk(OpenPGPCertificateCreationDialog &dialog)
{
    BoxRecord record;
    answerNextBox(record);
    // A fresh Form finds OK, so callers need not keep one around.
    QTest::mouseClick(Form(dialog).ok, Qt::LeftButton);
    // If no box opened, the queued timer runs here and is spent. Otherwise it would stay pending
    // and could record a box opened by a later action.
    QCoreApplication::processEvents();
    return record;
}

// The advanced options open, the dialog on screen, so that its check boxes can be clicked.
void showWithAdvancedOptions(OpenPGPCertificateCreationDialog &dialog)
{
    // Expanding before show() puts the advanced check boxes on screen, which the mouse clicks in
    // the tests need.
    Form(dialog).expander->setExpanded(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, Vemo::Test::scaledMs(5000)));
}

} // namespace

// Each test starts with a fixed today and a fake engine configuration from init(). cleanup()
// deletes the settings group, clears the fixed date and resets the testing overrides, so nothing a
// test writes carries over to the next.
class CertCreationDialogTest : public QObject
{
    Q_OBJECT

    TvSharedConfigPtr config;
    // Owns the fake that the crypto config override points at; it has to outlive the override.
    std::unique_ptr<FakeCryptoConfig> engineConfig;

    // A fresh view of the test group on the shared config. Entries written through it are read by
    // dialogs created afterwards, and also by an open dialog when it checks its rules on OK, as
    // expiryBounded shows.
    TvConfigGroup settings() const { return TvConfigGroup(config, group); }

    // The engine's configuration as the dialog reads it: gpg's default algorithm and the agent's
    // passphrase constraints; an empty algorithm leaves the entry out.
    void setEngineConfig(const QString &defaultAlgorithm, bool enforcePassphrase = false)
    {
        // The override is cleared before make_unique replaces, and so destroys, the previous fake;
        // the override never points at a deleted object.
        QGpgME::Testing::setCryptoConfigOverride(nullptr);
        engineConfig = std::make_unique<FakeCryptoConfig>();
        if (!defaultAlgorithm.isEmpty()) {
            engineConfig->addEntry(QStringLiteral("gpg"), QStringLiteral("Configuration"),
                QStringLiteral("default_pubkey_algo"), QGpgME::CryptoConfigEntry::ArgType_String, false,
                defaultAlgorithm);
        }
        // The agent entry is always added, with enforcePassphrase as its value; passphraseOption's
        // "enforced by the agent" row sets it to true.
        engineConfig->addEntry(QStringLiteral("gpg-agent"), QStringLiteral("Passphrase policy"),
            QStringLiteral("enforce-passphrase-constraints"), QGpgME::CryptoConfigEntry::ArgType_None, false,
            enforcePassphrase);
        QGpgME::Testing::setCryptoConfigOverride(engineConfig.get());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // US English makes dates read M/d/yyyy, the form of every expected date text and of the
        // text typedDate types.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        config = TvSharedConfig::openConfig();
    }

    void init()
    {
        Testing::setExpirationToday(today);
        // With this engine default, the dialog preselects curve25519, as emptyConfiguration
        // checks.
        setEngineConfig(QStringLiteral("ed25519/cert,sign+cv25519/encr"));
    }

    void cleanup()
    {
        // Removes every entry the test wrote, so limits such as ValidityPeriodInDaysMax do not
        // leak into the next test.
        config->deleteGroup(group);
        Testing::setExpirationToday(QDate());
        QGpgME::Testing::resetAll();
        engineConfig.reset();
    }

    // With no settings written, the dialog offers all eleven algorithms and takes curve25519 from
    // the engine default set in init(). The passphrase box is unchecked but changeable. The expiry
    // is optional and checked, three years after today. The team key option stays hidden until
    // showTeamKeyOption(true).
    void emptyConfiguration()
    {
        OpenPGPCertificateCreationDialog dialog;
        const Form form(dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create OpenPGP Certificate"));
        QCOMPARE(form.info->text(), QStringLiteral("Enter a name and/or an email address to use for the certificate."));
        QCOMPARE(form.offered(), allAlgorithms);
        QCOMPARE(dialog.algoString(), QStringLiteral("curve25519"));
        QVERIFY(!dialog.protectKeyWithPassword());
        QVERIFY(form.passphrase->isEnabled());
        QVERIFY(!form.expiry->isHidden());
        QVERIFY(form.expiry->isChecked());
        QCOMPARE(form.expiryDate->date(), QDate(2027, 6, 10));
        QVERIFY(form.expiryDate->isEnabled());
        // The accessible name gives the allowed range: from the day after today up to 2/5/2106.
        QCOMPARE(form.expiry->accessibleName(), QStringLiteral("Valid until (between 6/11/2024 and 2/5/2106):"));
        QVERIFY(form.teamKey->isHidden());
        QVERIFY(!form.expander->isHidden());
        dialog.showTeamKeyOption(true);
        QVERIFY(!form.teamKey->isHidden());
    }

    void algorithms_data()
    {
        QTest::addColumn<QString>("keyType");
        // Unset, a list of numbers, or the text as a hand-edited file has it.
        QTest::addColumn<QVariant>("sizes");
        QTest::addColumn<QString>("engineDefault");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("warnings");

        // Wherever rsa3072 is offered, this engine default preselects it.
        const QString engineRsa = QStringLiteral("rsa3072/cert,sign+rsa3072/encr");
        const QStringList rsa {QStringLiteral("rsa2048"), QStringLiteral("rsa3072"), QStringLiteral("rsa4096")};
        const QVariant unset;
        QTest::newRow("RSA in any case, default sizes")
            << QStringLiteral("RSA") << unset << engineRsa << rsa << QStringLiteral("rsa3072") << QStringList();
        // Sizes alone, with no key type, already restrict the list to RSA. 1024 is dropped with a
        // warning, leaving rsa2048 as the only entry and the current one.
        QTest::newRow("non-compliant size dropped")
            << QString() << QVariant::fromValue(QList<int> {1024, 2048}) << engineRsa
            << QStringList {QStringLiteral("rsa2048")} << QStringLiteral("rsa2048")
            << QStringList {QStringLiteral("Ignoring non-compliant RSA key size 1024")};
        // With no compliant size left, the dialog warns and falls back to all algorithms. It then
        // preselects curve448 from the engine's ed448 default.
        QTest::newRow("nothing compliant left")
            << QString() << QVariant::fromValue(QList<int> {1024}) << QStringLiteral("ed448/cert,sign+cv448/encr")
            << allAlgorithms << QStringLiteral("curve448")
            << QStringList {QStringLiteral("Ignoring non-compliant RSA key size 1024"),
                   QStringLiteral("Using default algorithms")};
        // A negative size is offered as its absolute value and preselected: here rsa4096 wins over
        // the engine's rsa3072.
        QTest::newRow("negative size preselects")
            << QStringLiteral("rsa") << QVariant::fromValue(QList<int> {2048, -4096}) << engineRsa
            << QStringList {QStringLiteral("rsa2048"), QStringLiteral("rsa4096")} << QStringLiteral("rsa4096")
            << QStringList();
        // Of the two negative sizes, -2048 and -4096, the later one is preselected.
        QTest::newRow("later negative size wins") << QString() << QVariant::fromValue(QList<int> {-2048, 3072, -4096})
                                                  << engineRsa << rsa << QStringLiteral("rsa4096") << QStringList();
        QTest::newRow("unsupported key type")
            << QStringLiteral("DSA") << unset << engineRsa << allAlgorithms << QStringLiteral("rsa3072")
            << QStringList {QStringLiteral("Ignoring unsupported PGPKeyType \"DSA\"")};
        // The engine's "future" algorithm is not in the list, so a warning is logged and the first
        // entry, brainpoolP256r1, stays current.
        QTest::newRow("engine default not offered")
            << QString() << unset << QStringLiteral("future/cert") << allAlgorithms << allAlgorithms.first()
            << QStringList {QStringLiteral("Failed to find gpg's default algorithm \"future\" in algorithm selection")};
        // Unlike the "future" row, an engine default that exists but is left out by the configured
        // sizes logs nothing. The only entry, rsa4096, is current.
        QTest::newRow("engine default outside the configured sizes")
            << QString() << QVariant::fromValue(QList<int> {4096}) << QStringLiteral("ed25519/cert")
            << QStringList {QStringLiteral("rsa4096")} << QStringLiteral("rsa4096") << QStringList();
        // An empty engine default leaves the gpg entry out of the fake configuration: no warning,
        // and the first entry is current.
        QTest::newRow("no engine default")
            << QString() << unset << QString() << allAlgorithms << allAlgorithms.first() << QStringList();
        // Text sizes are split at commas; "x" is skipped with a warning and 2048 is used.
        QTest::newRow("a size that is no number")
            << QString() << QVariant(QStringLiteral("x,2048")) << engineRsa << QStringList {QStringLiteral("rsa2048")}
            << QStringLiteral("rsa2048") << QStringList {QStringLiteral("Ignoring invalid RSA key size \"x\"")};
        // Unlike the all-1024 row, a text with no number at all falls back to all algorithms
        // without the "Using default algorithms" warning.
        QTest::newRow("no size is a number")
            << QString() << QVariant(QStringLiteral("big")) << QStringLiteral("ed448/cert,sign+cv448/encr")
            << allAlgorithms << QStringLiteral("curve448")
            << QStringList {QStringLiteral("Ignoring invalid RSA key size \"big\"")};
    }

    void algorithms()
    {
        QFETCH(QString, keyType);
        QFETCH(QVariant, sizes);
        QFETCH(QString, engineDefault);
        QFETCH(QStringList, warnings);
        TvConfigGroup g = settings();
        if (!keyType.isEmpty()) {
            g.writeEntry("PGPKeyType", keyType);
        }
        // Text is written as a string, so the dialog has to parse the raw text. Number lists go in
        // as a list, and an invalid QVariant writes nothing.
        if (sizes.typeId() == QMetaType::QString) {
            g.writeEntry("RSAKeySizes", sizes.toString());
        } else if (sizes.isValid()) {
            g.writeEntry("RSAKeySizes", sizes.value<QList<int>>());
        }
        // Installed after the settings and before the dialog is built, since construction reads
        // both.
        setEngineConfig(engineDefault);

        // Capture starts before construction, which is when the warnings are logged.
        Test::LogCapture capture({logCategory});
        OpenPGPCertificateCreationDialog dialog;
        const Form form(dialog);
        QTEST(form.offered(), "offered");
        QTEST(dialog.algoString(), "current");
        QStringList logged;
        for (const Test::LogRecord &record : capture.records()) {
            // Only warnings count; other records of the category are ignored.
            if (record.type == QtWarningMsg) {
                logged.append(record.message);
            }
        }
        QCOMPARE(logged, warnings);
    }

    // With the crypto config disabled, no engine default or agent policy can be read. The first
    // algorithm stays current, and WithPassphrase checks the box while leaving it enabled.
    void withoutEngineConfiguration()
    {
        QGpgME::Testing::setCryptoConfigDisabled(true);
        settings().writeEntry("WithPassphrase", true);
        OpenPGPCertificateCreationDialog dialog;
        QCOMPARE(dialog.algoString(), allAlgorithms.first());
        QVERIFY(dialog.protectKeyWithPassword());
        QVERIFY(Form(dialog).passphrase->isEnabled());
    }

    void configuredFields()
    {
        TvConfigGroup g = settings();
        // A trailing "!" marks a field as required. "name!" in lower case still matches the NAME_
        // entries, as the "(required)" name label below shows.
        g.writeEntry("OpenPGPAttributeOrder", QStringList {QStringLiteral("name!"), QStringLiteral("EMAIL!")});
        g.writeEntry("NAME_label", QStringLiteral("Full name"));
        g.writeEntry("NAME_placeholder", QStringLiteral("First Last"));
        g.writeEntry("EMAIL_label", QStringLiteral("Work address"));
        // A hint takes the place of the placeholder: the collected labels show the email hint, not
        // this text.
        g.writeEntry("EMAIL_placeholder", QStringLiteral("ignored, there is a hint"));
        g.writeEntry("EMAIL_hint", QStringLiteral("Your address at the company"));
        g.writeEntry("EMAIL_regex", QStringLiteral(".*@example\\.com"));
        // HideAdvanced hides the expander, checked just below.
        g.writeEntry("HideAdvanced", true);

        OpenPGPCertificateCreationDialog dialog;
        const Form form(dialog);
        QCOMPARE(form.info->text(), QStringLiteral("Enter a name and an email address to use for the certificate."));
        QVERIFY(form.expander->isHidden());
        QStringList labels;
        // Visible labels whose buddy is the name or email field, in findChildren order. For each
        // field that is its label, then the text shown under it: the name's placeholder and the
        // email's hint.
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (!label->isHidden() && (label->buddy() == form.name || label->buddy() == form.email)) {
                labels.append(label->text());
            }
        }
        QCOMPARE(labels,
            QStringList({QStringLiteral("Full name (required)"), QStringLiteral("First Last"),
                QStringLiteral("Work address (required)"), QStringLiteral("Your address at the company")}));

        // Only the email is entered, and it fails the example.com pattern. The box therefore lists
        // both the missing name and the organization format.
        typeInto(form.email, QStringLiteral("ada@example.org"));
        const BoxRecord box = clickOk(dialog);
        QVERIFY(box.seen);
        QCOMPARE(box.text, QStringLiteral("There is a problem."));
        QCOMPARE(box.items,
            QStringList({QStringLiteral("Enter a name."),
                QStringLiteral("Enter an email address in the correct format required by your organization.")}));
        // The box was answered and the dialog stayed open, so result() is still Rejected.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        dialog.setNameLabel(QString());
        dialog.setInfoText(QStringLiteral("Your key for the project."));
        QCOMPARE(form.info->text(), QStringLiteral("Your key for the project."));
    }

    void passphraseOption_data()
    {
        QTest::addColumn<bool>("withPassphrase");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("enforced");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        // Columns in order: the WithPassphrase setting, a locked system-wide entry, the agent's
        // enforcement, then the expected checked and enabled state of the check box.
        QTest::newRow("default") << false << false << false << false << true;
        QTest::newRow("preset") << true << false << false << true << true;
        QTest::newRow("preset and locked") << true << true << false << true << false;
        QTest::newRow("enforced by the agent") << false << false << true << true << false;
    }

    void passphraseOption()
    {
        QFETCH(bool, withPassphrase);
        QFETCH(bool, locked);
        QFETCH(bool, enforced);
        // The application's rc file in the first XDG_CONFIG_DIRS directory, so the locked entry
        // comes from outside the user's settings.
        const QString systemFile = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':').first() + u'/'
            + QCoreApplication::applicationName() + QStringLiteral("rc");
        if (locked) {
            QDir().mkpath(QFileInfo(systemFile).absolutePath());
            QFile f(systemFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The "preset and locked" row expects this [$i] entry to keep the box checked and
            // disable it.
            f.write("[CertificateCreationWizard]\nWithPassphrase[$i]=true\n");
        }
        settings().writeEntry("WithPassphrase", withPassphrase);
        setEngineConfig(QString(), enforced);

        Test::LogCapture capture({logCategory});
        // Reopening the shared config makes it read the system file just written.
        config.reset();
        config = TvSharedConfig::openConfig();
        OpenPGPCertificateCreationDialog dialog;
        // Removed once the dialog has read it, so later tests never see the lock.
        QFile::remove(systemFile);
        QTEST(dialog.protectKeyWithPassword(), "checked");
        QTEST(Form(dialog).passphrase->isEnabled(), "enabled");
        // The log line appears exactly when agent enforcement disables the box.
        QCOMPARE(capture.contains(QStringLiteral("Disabling passphrase check box because of agent config.")), enforced);
        // The setter takes effect even where the box is disabled, and the box follows it.
        dialog.setProtectKeyWithPassword(!dialog.protectKeyWithPassword());
        QCOMPARE(Form(dialog).passphrase->isChecked(), dialog.protectKeyWithPassword());
        // Reopened again, so the shared config kept for later tests no longer holds the system
        // entry.
        config.reset();
        config = TvSharedConfig::openConfig();
    }

    void expiryUnbounded()
    {
        OpenPGPCertificateCreationDialog dialog;
        showWithAdvancedOptions(dialog);
        const Form form(dialog);
        dialog.setName(QStringLiteral("Ada"));
        // Without any change, keyParameters() carries the default, three years after today.
        QCOMPARE(dialog.keyParameters().expirationDate(), QDate(2027, 6, 10));

        QTest::mouseClick(form.expiry, Qt::LeftButton);
        QVERIFY(!form.expiry->isChecked());
        QVERIFY(!form.expiryDate->isEnabled());
        // An unchecked expiry yields a null date in the parameters, meaning no expiration.
        QCOMPARE(dialog.keyParameters().expirationDate(), QDate());

        // Removing the date and checking again proposes the default anew.
        KeyParameters never(KeyParameters::OpenPGP);
        dialog.setKeyParameters(never);
        QCOMPARE(form.expiryDate->date(), QDate());
        QVERIFY(!form.expiry->isChecked());
        QTest::mouseClick(form.expiry, Qt::LeftButton);
        QVERIFY(form.expiryDate->isEnabled());
        QCOMPARE(form.expiryDate->date(), QDate(2027, 6, 10));

        // Dates are moved into the allowed range.
        KeyParameters early(KeyParameters::OpenPGP);
        early.setExpirationDate(today);
        early.setName(QStringLiteral("Ada"));
        dialog.setKeyParameters(early);
        // today is before the earliest allowed day, so the date moves to today plus one,
        // 6/11/2024, and the expiry becomes checked.
        QCOMPARE(form.expiryDate->date(), today.addDays(1));
        QVERIFY(form.expiry->isChecked());
        // Ada is set and the date is in range, so OK accepts without a box.
        QCOMPARE(clickOk(dialog).seen, false);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void expiryBounded()
    {
        // A maximum validity makes the expiry mandatory: the check box is hidden and disabled. The
        // proposed date is the latest allowed one, 2024-6-10 plus 365 days, which is 2025-6-10.
        settings().writeEntry("ValidityPeriodInDaysMax", 365);
        OpenPGPCertificateCreationDialog dialog;
        const Form form(dialog);
        QVERIFY(form.expiry->isHidden());
        QVERIFY(!form.expiry->isEnabled());
        QCOMPARE(form.expiryDate->date(), today.addDays(365));

        // The date cannot be removed.
        dialog.setKeyParameters(KeyParameters(KeyParameters::OpenPGP));
        QCOMPARE(form.expiryDate->date(), today.addDays(365));
        KeyParameters late(KeyParameters::OpenPGP);
        late.setExpirationDate(QDate(2030, 1, 1));
        dialog.setKeyParameters(late);
        // 2030-1-1 lies past the maximum and is clamped to it, both in the field and in
        // keyParameters().
        QCOMPARE(form.expiryDate->date(), today.addDays(365));
        QCOMPARE(dialog.keyParameters().expirationDate(), today.addDays(365));

        // The rules are read at each use: a shorter maximum makes the chosen date too late.
        dialog.setEmail(QStringLiteral("ada@example.com"));
        // Written after the dialog read 365. At OK, the 30-day limit makes 2025-6-10 too late.
        settings().writeEntry("ValidityPeriodInDaysMax", 30);
        const BoxRecord box = clickOk(dialog);
        QVERIFY(box.seen);
        QCOMPARE(box.kind, QStringLiteral("error"));
        // Only the date fails here, since an email alone is otherwise accepted. The box therefore
        // has a single text and no list, unlike threeErrors.
        QCOMPARE(box.text, QStringLiteral("Enter a date between 6/11/2024 and 7/10/2024."));
        QCOMPARE(box.items, QStringList());
        QVERIFY(dialog.result() != QDialog::Accepted);
    }

    // A date the rules refuse, typed into the date field, never becomes the key's expiry: however
    // the user confirms it, the dialog stays open with the refusal shown; a date it takes,
    // confirmed with Return, is the key's expiry.
    void typedDate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("refusal");

        const QString range = QStringLiteral("Enter a date between 6/11/2024 and 2/5/2106.");
        const QString invalid = QStringLiteral("The date you entered is invalid.");
        // 6/10/2024 is today, one day before the earliest allowed day. 2/6/2106 is one day past
        // the latest. 31.02.2030 does not parse as M/d/yyyy and gets the invalid-date text. Each
        // runs with all three ways of confirming.
        for (const QString &confirm : {QStringLiteral("Return"), QStringLiteral("Tab"), QStringLiteral("OK")}) {
            QTest::addRow("today, %s", qPrintable(confirm)) << "6/10/2024" << confirm << range;
            QTest::addRow("6 Feb 2106, %s", qPrintable(confirm)) << "2/6/2106" << confirm << range;
            QTest::addRow("31.02.2030, %s", qPrintable(confirm)) << "31.02.2030" << confirm << invalid;
        }
        // Rows with an empty refusal expect acceptance with the typed date as the expiry.
        QTest::newRow("a date it takes, Return") << "7/1/2030" << "Return" << QString();
        QTest::newRow("the last allowed day, Return") << "2/5/2106" << "Return" << QString();
    }
    void typedDate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, confirm);
        QFETCH(QString, refusal);

        OpenPGPCertificateCreationDialog dialog;
        dialog.setName(QStringLiteral("Ada"));
        showWithAdvancedOptions(dialog);
        // Key clicks need the window to be active, not only exposed.
        QVERIFY(QTest::qWaitForWindowActive(&dialog, Vemo::Test::scaledMs(5000)));
        const Form form(dialog);
        Vemo::Test::ModalAnswerer boxes;

        QLineEdit *edit = form.expiryDate->lineEdit();
        edit->setFocus();
        typeInto(edit, typed);
        if (confirm == QLatin1String("OK")) {
            QTest::mouseClick(form.ok, Qt::LeftButton);
        } else {
            QTest::keyClick(edit, confirm == QLatin1String("Tab") ? Qt::Key_Tab : Qt::Key_Return);
        }
        // Gives any box time to open and be answered before the checks.
        QTest::qWait(Vemo::Test::scaledMs(100));

        if (refusal.isEmpty()) {
            QCOMPARE(boxes.seen().size(), 0);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // The expectation parses the typed text with the default locale set in initTestCase.
            QCOMPARE(dialog.keyParameters().expirationDate(), QLocale().toDate(typed, QStringLiteral("M/d/yyyy")));
            return;
        }
        QCOMPARE(boxes.seen().size(), 1);
        QVERIFY(boxes.seen().constFirst().contains(refusal));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.result() != QDialog::Accepted);
        // The refused text stays in the field for the user to correct, and the key's expiry keeps
        // the default it had before typing.
        QCOMPARE(edit->text(), typed);
        QCOMPARE(dialog.keyParameters().expirationDate(), QDate(2027, 6, 10));

        // Confirmed once more with OK: refused again, the dialog still open.
        boxes.clear();
        QTest::mouseClick(form.ok, Qt::LeftButton);
        QTest::qWait(Vemo::Test::scaledMs(100));
        QCOMPARE(boxes.seen().size(), 1);
        QVERIFY(boxes.seen().constFirst().contains(refusal));
        QVERIFY(dialog.result() != QDialog::Accepted);
    }

    // An inline error under a field grows the dialog, so that the advanced options stay in view.
    void growsForInlineError()
    {
        OpenPGPCertificateCreationDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog, Vemo::Test::scaledMs(5000)));
        const Form form(dialog);
        auto area = dialog.findChild<QScrollArea *>();
        QVERIFY(area);
        // Before any error, the scroll area needs no vertical scrolling.
        QCOMPARE(area->verticalScrollBar()->maximum(), 0);
        const int before = dialog.height();

        form.email->setFocus();
        typeInto(form.email, QStringLiteral("ada@"));
        // Tab leaves the field, which brings up the inline error for the incomplete address.
        QTest::keyClick(form.email, Qt::Key_Tab);
        // Polled until the dialog is taller than before, within a timeout scaled by the test time
        // factor.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.height() > before, Vemo::Test::scaledMs(30000));
        // A short pause after the growth before measuring the scroll range and positions.
        QTest::qWait(Vemo::Test::scaledMs(50));
        QCOMPARE(area->verticalScrollBar()->maximum(), 0);
        // The expander's rectangle in viewport coordinates; all of it must lie inside the visible
        // viewport.
        const QRect title(form.expander->mapTo(area->viewport(), QPoint(0, 0)), form.expander->size());
        QVERIFY2(area->viewport()->rect().contains(title),
            qPrintable(QStringLiteral("expander at %1,%2 %3x%4 in a %5 px high view")
                    .arg(title.x())
                    .arg(title.y())
                    .arg(title.width())
                    .arg(title.height())
                    .arg(area->viewport()->height())));
    }

    // The info text is the caller's, as written: markup shows, and is read out, as such; a long
    // word wraps instead of widening the dialog beyond its screen, and a long text scrolls.
    void infoText_data()
    {
        QTest::addColumn<QString>("text");
        // Mixes bold, an entity, a link and a line break; the label text and the accessible name
        // are both compared with this source text.
        QTest::newRow("markup") << QStringLiteral(
            "Your key for <b>ada</b>&amp;co, see <a href=\"mailto:x@evil.example\">here</a>.<br>Thanks");
        // "a1b2" repeated 50 times makes one 200-character word with nothing to break at.
        QTest::newRow("200-character word")
            << QStringLiteral("Your key for ") + QStringLiteral("a1b2").repeated(50) + QStringLiteral(".");
        // The sentence repeated 200 times exceeds the screen height, so its scroll bar is expected
        // to show.
        QTest::newRow("higher than the screen: scrolls")
            << QStringLiteral("Keys for the northern region's encrypted correspondence. ").repeated(200);
        // "/srv/keys" repeated 25 times gives a 225-character word inside italics.
        QTest::newRow("markup in a long word")
            << QStringLiteral("<i>") + QStringLiteral("/srv/keys").repeated(25) + QStringLiteral("</i>");
    }
    void infoText()
    {
        QFETCH(QString, text);

        OpenPGPCertificateCreationDialog dialog;
        dialog.setInfoText(text);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, Vemo::Test::scaledMs(5000)));
        const Form form(dialog);
        QCOMPARE(form.info->text(), text);
        QCOMPARE(QAccessible::queryAccessibleInterface(form.info)->text(QAccessible::Name), text);
        // A text higher than half the screen scrolls, so that all of it can still be read.
        const auto bar = form.info->findChild<QScrollBar *>();
        // The scroll bar has to exist even when it stays hidden.
        QVERIFY(bar);
        if (bar->isVisible()) {
            // While scrolling, the label height plus its scroll range exceeds the screen's
            // available height.
            QVERIFY(form.info->height() + bar->maximum() > dialog.screen()->availableSize().height());
        } else {
            // Without scrolling, the fit helper must find no text outside the label.
            QCOMPARE(Vemo::Test::textOutside(form.info), QString());
        }
        QCOMPARE(Vemo::Test::outsideScreen(&dialog), QString());
        // The dialog stays within 100 average character widths, so long words wrap instead of
        // widening it.
        QVERIFY2(dialog.width() <= QFontMetrics(dialog.font()).averageCharWidth() * 100,
            qPrintable(QStringLiteral("%1 px wide").arg(dialog.width())));
    }

    void acceptance_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("required");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");

        // With nothing required and nothing typed, a single text asks for either field, with no
        // list.
        QTest::newRow("nothing entered") << QString() << QString() << QStringList()
                                         << QStringLiteral("Enter a name or an email address.") << QStringList();
        // Two untouched required fields give the general text with one list item each.
        QTest::newRow("required fields never touched")
            << QString() << QString() << QStringList {QStringLiteral("NAME!"), QStringLiteral("EMAIL!")}
            << QStringLiteral("There is a problem.")
            << QStringList {QStringLiteral("Enter a name."), QStringLiteral("Enter an email address.")};
        // With one problem left, its message becomes the box text and the list stays empty.
        QTest::newRow("name only, address required")
            << QStringLiteral("Ada") << QString() << QStringList {QStringLiteral("EMAIL!")}
            << QStringLiteral("Enter an email address.") << QStringList();
        QTest::newRow("invalid name") << QStringLiteral("Ada <") << QString() << QStringList()
                                      << QStringLiteral("The name must not include <, >, and @.") << QStringList();
        // Rows with an empty text expect no box and acceptance; an address alone suffices when
        // nothing is required.
        QTest::newRow("accepted") << QStringLiteral("Ada Lovelace") << QStringLiteral("ada@example.com")
                                  << QStringList() << QString() << QStringList();
        QTest::newRow("address only") << QString() << QStringLiteral("ada@example.com") << QStringList() << QString()
                                      << QStringList();
    }

    void acceptance()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QStringList, required);
        QFETCH(QString, text);
        settings().writeEntry("OpenPGPAttributeOrder", required);
        OpenPGPCertificateCreationDialog dialog;
        dialog.show();
        const Form form(dialog);
        if (!name.isEmpty()) {
            typeInto(form.name, name);
        }
        if (!email.isEmpty()) {
            typeInto(form.email, email);
        }
        const BoxRecord box = clickOk(dialog);
        // A box is expected exactly when the row has a text, and acceptance exactly when it has
        // none.
        QCOMPARE(box.seen, !text.isEmpty());
        QCOMPARE(box.text, text);
        QTEST(box.items, "items");
        QCOMPARE(dialog.result() == QDialog::Accepted, text.isEmpty());
    }

    // An invalid name, an incomplete address, and a date beyond a 30-day maximum that is written
    // after construction. The box lists all three, in the order name, email, date.
    void threeErrors()
    {
        OpenPGPCertificateCreationDialog dialog;
        const Form form(dialog);
        typeInto(form.name, QStringLiteral("<Ada>"));
        typeInto(form.email, QStringLiteral("ada@"));
        settings().writeEntry("ValidityPeriodInDaysMax", 30);
        const BoxRecord box = clickOk(dialog);
        QCOMPARE(box.text, QStringLiteral("There is a problem."));
        QCOMPARE(box.items,
            QStringList({QStringLiteral("The name must not include <, >, and @."),
                QStringLiteral("Enter an email address in the correct format, like name@example.com."),
                QStringLiteral("Enter a date between 6/11/2024 and 7/10/2024.")}));
    }

    void keyParameters_data()
    {
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<int>("keyType");
        QTest::addColumn<unsigned>("keyLength");
        QTest::addColumn<QString>("keyCurve");
        QTest::addColumn<int>("subkeyType");
        QTest::addColumn<unsigned>("subkeyLength");
        QTest::addColumn<QString>("subkeyCurve");

        // RSA uses the length for both keys and no curve; the curve rows have length 0.
        QTest::newRow("rsa3072") << QStringLiteral("rsa3072") << 1 << 3072u << QString() << 1 << 3072u << QString();
        // curve25519 and curve448 split into an ed curve for the primary key and a cv curve for
        // the subkey, and share one primary type. The brainpool and nist rows use the same curve
        // name for both keys, with another primary type; the subkey type is the same in every
        // curve row.
        QTest::newRow("curve25519") << QStringLiteral("curve25519") << 303 << 0u << QStringLiteral("ed25519") << 302
                                    << 0u << QStringLiteral("cv25519");
        QTest::newRow("curve448") << QStringLiteral("curve448") << 303 << 0u << QStringLiteral("ed448") << 302 << 0u
                                  << QStringLiteral("cv448");
        QTest::newRow("brainpoolP384r1") << QStringLiteral("brainpoolP384r1") << 301 << 0u
                                         << QStringLiteral("brainpoolP384r1") << 302 << 0u
                                         << QStringLiteral("brainpoolP384r1");
        QTest::newRow("nistp256") << QStringLiteral("nistp256") << 301 << 0u << QStringLiteral("nistp256") << 302 << 0u
                                  << QStringLiteral("nistp256");
    }

    // The chosen algorithm becomes the key types, and setKeyParameters() chooses it back.
    void keyParameters()
    {
        QFETCH(QString, algorithm);
        OpenPGPCertificateCreationDialog dialog;
        dialog.showTeamKeyOption(true);
        showWithAdvancedOptions(dialog);
        const Form form(dialog);
        form.algorithm->setCurrentText(algorithm);
        QCOMPARE(dialog.algoString(), algorithm);
        // The spaces around name and address are trimmed in keyParameters(), as the comparisons
        // below show.
        typeInto(form.name, QStringLiteral("  Ada Lovelace "));
        typeInto(form.email, QStringLiteral(" ada@example.com"));

        const KeyParameters p = dialog.keyParameters();
        QCOMPARE(p.protocol(), KeyParameters::OpenPGP);
        QTEST(int(p.keyType()), "keyType");
        QTEST(p.keyLength(), "keyLength");
        QTEST(p.keyCurve(), "keyCurve");
        QTEST(int(p.subkeyType()), "subkeyType");
        QTEST(p.subkeyLength(), "subkeyLength");
        QTEST(p.subkeyCurve(), "subkeyCurve");
        // Without team usage, the primary key carries 3 and the subkey 4, for every algorithm row.
        QCOMPARE(int(p.keyUsage().value()), 3);
        QCOMPARE(int(p.subkeyUsage().value()), 4);
        // The default expiry, three years after today.
        QCOMPARE(p.expirationDate(), QDate(2027, 6, 10));
        QCOMPARE(p.name(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(p.emails(), std::vector<QString> {QStringLiteral("ada@example.com")});

        // A checked team key (however it was checked: see teamKeysFollowTheEngine) certifies only.
        KeyParameters team = p;
        team.setKeyUsage(KeyUsage(KeyUsage::Certify | KeyUsage::Group));
        dialog.setKeyParameters(team);
        QVERIFY(dialog.isTeamKey());
        // 17 is Certify | Group as set above, kept through the round trip via setKeyParameters().
        QCOMPARE(int(dialog.keyParameters().keyUsage().value()), 17);

        // A fresh dialog takes the algorithm, name and email back from the parameters. It becomes
        // a team key only when the usage includes Group.
        OpenPGPCertificateCreationDialog second;
        second.setKeyParameters(p);
        QCOMPARE(second.algoString(), algorithm);
        QCOMPARE(second.name(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(second.email(), QStringLiteral("ada@example.com"));
        QVERIFY(!second.isTeamKey());
        second.setKeyParameters(dialog.keyParameters());
        QVERIFY(second.isTeamKey());
    }

    void emptyFieldsAreLeftOut()
    {
        OpenPGPCertificateCreationDialog dialog;
        // A name of spaces only is left out, and an empty email field yields no email entry.
        dialog.setName(QStringLiteral("   "));
        const KeyParameters p = dialog.keyParameters();
        QCOMPARE(p.name(), QString());
        QVERIFY(p.emails().empty());
    }

    void setKeyParametersChoices_data()
    {
        QTest::addColumn<int>("keyType");
        QTest::addColumn<unsigned>("keyLength");
        QTest::addColumn<QString>("keyCurve");
        QTest::addColumn<int>("subkeyType");
        QTest::addColumn<unsigned>("subkeyLength");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<bool>("unsupportedKyber");

        // An RSA key with an offered size selects that size.
        QTest::newRow("RSA 4096") << 1 << 4096u << QString() << 1 << 4096u << QStringLiteral("rsa4096") << false;
        // 1024 is not offered, so the engine default curve25519 stays selected.
        QTest::newRow("RSA size not offered")
            << 1 << 1024u << QString() << 1 << 1024u << QStringLiteral("curve25519") << false;
        QTest::newRow("ed448") << 303 << 0u << QStringLiteral("ed448") << 302 << 0u << QStringLiteral("curve448")
                               << false;
        QTest::newRow("curve by name") << 301 << 0u << QStringLiteral("nistp521") << 302 << 0u
                                       << QStringLiteral("nistp521") << false;
        // Curves match case-sensitively: NISTP521 finds nothing and the default stays.
        QTest::newRow("curve name in another case")
            << 301 << 0u << QStringLiteral("NISTP521") << 302 << 0u << QStringLiteral("curve25519") << false;
        // This subkey type and length are logged as unsupported Kyber parameters, and the default
        // algorithm stays.
        QTest::newRow("unsupported Kyber")
            << 301 << 0u << QStringLiteral("brainpoolP256r1") << 8 << 1024u << QStringLiteral("curve25519") << true;
    }

    void setKeyParametersChoices()
    {
        QFETCH(int, keyType);
        QFETCH(unsigned, keyLength);
        QFETCH(QString, keyCurve);
        QFETCH(int, subkeyType);
        QFETCH(unsigned, subkeyLength);
        QFETCH(bool, unsupportedKyber);

        KeyParameters p(KeyParameters::OpenPGP);
        p.setKeyType(GpgME::Subkey::PubkeyAlgo(keyType));
        p.setKeyLength(keyLength);
        p.setKeyCurve(keyCurve);
        p.setSubkeyType(GpgME::Subkey::PubkeyAlgo(subkeyType));
        p.setSubkeyLength(subkeyLength);
        p.setName(QStringLiteral("Team Alpha"));
        p.setEmail(QStringLiteral("alpha@example.com"));
        // 2025-1-1 lies inside the unbounded range, so it is taken unchanged.
        p.setExpirationDate(QDate(2025, 1, 1));
        // Certify | Group makes the preset a team key.
        p.setKeyUsage(KeyUsage(KeyUsage::Certify | KeyUsage::Group));

        Test::LogCapture capture({logCategory});
        OpenPGPCertificateCreationDialog dialog;
        dialog.setKeyParameters(p);
        QTEST(dialog.algoString(), "algorithm");
        QCOMPARE(capture.contains(QStringLiteral("Unsupported Kyber parameters 1024 \"brainpoolP256r1\"")),
            unsupportedKyber);
        // The rest is taken whatever the algorithm.
        QCOMPARE(dialog.name(), QStringLiteral("Team Alpha"));
        QCOMPARE(dialog.email(), QStringLiteral("alpha@example.com"));
        QCOMPARE(dialog.keyParameters().expirationDate(), QDate(2025, 1, 1));
        QVERIFY(dialog.isTeamKey());
    }

    // The team key option against this engine: offered exactly where generating a team key from
    // the dialog's parameters works, and where it does not, OK refuses a preset one in the open
    // dialog with the reason, until the user unchecks it.
    void teamKeysFollowTheEngine()
    {
        // Resets the QGpgME testing state, as cleanup() does, before anything below queries the
        // engine.
        QGpgME::Testing::resetAll();
        bool engineMakesThem = false;
        {
            OpenPGPCertificateCreationDialog source;
            source.setName(QStringLiteral("Team Trial"));
            // The source dialog turns the team usage into full parameters, which are then
            // generated for real. Whether that succeeds decides every expectation that follows.
            source.setKeyParameters([&source] {
                KeyParameters team = source.keyParameters();
                team.setKeyUsage(KeyUsage(KeyUsage::Certify | KeyUsage::Group));
                return team;
            }());
            KeyParameters parameters = source.keyParameters();
            QCOMPARE(int(parameters.keyUsage().value()), 17);
            // %no-protection lets the engine generate the key without asking for a passphrase.
            parameters.setControlStatements({QStringLiteral("%no-protection")});
            std::unique_ptr<GpgME::Context> ctx(GpgME::Context::createForProtocol(GpgME::OpenPGP));
            QVERIFY(ctx);
            GpgME::Data noData(GpgME::Data::null);
            const GpgME::KeyGenerationResult result
                = ctx->generateKey(parameters.toString().toUtf8().constData(), noData);
            // Counted as success only with no error and a fingerprint.
            engineMakesThem = !result.error() && result.fingerprint();
            qDebug() << "this engine" << (engineMakesThem ? "makes" : "does not make")
                     << "team keys:" << result.error().asString();
        }
        const QString refusal = QStringLiteral("cannot create team keys");

        {
            OpenPGPCertificateCreationDialog dialog;
            dialog.showTeamKeyOption(true);
            showWithAdvancedOptions(dialog);
            const Form form(dialog);
            // The option shows in either case; only its enabled state and tooltip follow the
            // probe.
            QVERIFY(form.teamKey->isVisible());
            QCOMPARE(form.teamKey->isEnabled(), engineMakesThem);
            QCOMPARE(form.teamKey->toolTip().contains(refusal), !engineMakesThem);
            QTest::mouseClick(form.teamKey, Qt::LeftButton);
            // A click on a disabled box changes nothing, so the dialog becomes a team key only
            // where the option is enabled.
            QCOMPARE(dialog.isTeamKey(), engineMakesThem);
        }

        OpenPGPCertificateCreationDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, Vemo::Test::scaledMs(5000)));
        const Form form(dialog);
        typeInto(form.name, QStringLiteral("Team Alpha"));
        KeyParameters team = dialog.keyParameters();
        team.setKeyUsage(KeyUsage(KeyUsage::Certify | KeyUsage::Group));
        dialog.setKeyParameters(team);
        QVERIFY(dialog.isTeamKey());
        // Without showTeamKeyOption(), a preset team key stays hidden.
        QVERIFY(form.teamKey->isHidden());
        const BoxRecord box = clickOk(dialog);
        QCOMPARE(dialog.result() == QDialog::Accepted, engineMakesThem);
        if (engineMakesThem) {
            QCOMPARE(int(dialog.keyParameters().keyUsage().value()), 17);
            return;
        }
        QVERIFY(box.seen);
        QVERIFY2(box.text.contains(refusal), qPrintable(box.text));
        QVERIFY(dialog.isVisible());
        // The option is shown where the text says, so that the user can uncheck it.
        QTRY_VERIFY_WITH_TIMEOUT(form.teamKey->isVisible(), Vemo::Test::scaledMs(5000));
        // After the refusal the option is visible and, unlike when it was offered earlier,
        // enabled, so it can be unchecked.
        QVERIFY(form.teamKey->isEnabled());
        QTest::mouseClick(form.teamKey, Qt::LeftButton);
        QVERIFY(!dialog.isTeamKey());
        // Once unchecked, the option is disabled again, since this engine cannot make team keys.
        QVERIFY(!form.teamKey->isEnabled());
        QCOMPARE(clickOk(dialog).seen, false);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Back to the plain primary usage value, 3.
        QCOMPARE(int(dialog.keyParameters().keyUsage().value()), 3);
    }

    // The parameters are what the engine needs: a key without passphrase is generated from them.
    void generatesKeyWithTheEngine()
    {
        // Drops the fixed today, so the dialog's allowed range and the expected date both follow
        // the real clock the engine uses.
        Testing::setExpirationToday(QDate());
        QGpgME::Testing::resetAll();
        const QDate expires = QDate::currentDate().addDays(100);

        OpenPGPCertificateCreationDialog dialog;
        const Form form(dialog);
        form.algorithm->setCurrentText(QStringLiteral("curve25519"));
        typeInto(form.name, QStringLiteral("Ada Lovelace"));
        typeInto(form.email, QStringLiteral("ada@example.com"));
        KeyParameters preset = dialog.keyParameters();
        // 100 days ahead is inside the unbounded range, so setKeyParameters() keeps the date.
        preset.setExpirationDate(expires);
        dialog.setKeyParameters(preset);
        QCOMPARE(clickOk(dialog).seen, false);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        KeyParameters parameters = dialog.keyParameters();
        parameters.setControlStatements({QStringLiteral("%no-protection")});
        // The parameter block handed to the engine; the checks below read the generated key back.
        const QByteArray block = parameters.toString().toUtf8();
        QVERIFY(!block.isEmpty());

        std::unique_ptr<GpgME::Context> ctx(GpgME::Context::createForProtocol(GpgME::OpenPGP));
        QVERIFY(ctx);
        GpgME::Data noData(GpgME::Data::null);
        const GpgME::KeyGenerationResult result = ctx->generateKey(block.constData(), noData);
        QVERIFY2(!result.error(), result.error().asString());
        QVERIFY(result.fingerprint());

        GpgME::Error err;
        // The last argument asks for the secret key, so hasSecret() can be checked.
        const GpgME::Key key = ctx->key(result.fingerprint(), err, true);
        QVERIFY2(!err, err.asString());
        // Name and address are joined into a single user ID.
        QCOMPARE(QString::fromUtf8(key.userID(0).id()), QStringLiteral("Ada Lovelace <ada@example.com>"));
        QCOMPARE(key.numSubkeys(), 2u);
        const GpgME::Subkey primary = key.subkey(0);
        QCOMPARE(primary.publicKeyAlgorithm(), GpgME::Subkey::AlgoEDDSA);
        // The primary key certifies and signs, and the subkey encrypts, matching the split usage
        // values checked in keyParameters.
        QVERIFY(primary.canCertify() && primary.canSign() && !primary.canEncrypt());
        const GpgME::Subkey sub = key.subkey(1);
        QCOMPARE(sub.publicKeyAlgorithm(), GpgME::Subkey::AlgoECDH);
        QVERIFY(sub.canEncrypt() && !sub.canSign());
        // The expiry is converted to a date in UTC before comparing.
        QCOMPARE(QDateTime::fromSecsSinceEpoch(qint64(primary.expirationTime()), QTimeZone::utc()).date(), expires);
        QVERIFY(key.hasSecret());
    }
};

QTEST_MAIN(CertCreationDialogTest)
#include "tst_certcreationdialog.moc"
