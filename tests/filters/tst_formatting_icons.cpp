// The status and validity icons, looked up in a small icon theme that the test writes itself.

#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keygroup.h>

#include "support/keybuilder.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Vemo;
using namespace Vemo::Formatting;

namespace {

// A theme folder with index.theme and one 16x16 PNG per name.
bool writeTheme(const QString &base, const QString &theme, const QStringList &names)
{
    // Lays out base/theme/16x16/status; mkpath also creates base/theme, so index.theme can be
    // written there next.
    const QString dir = base + QLatin1Char('/') + theme;
    if (!QDir().mkpath(dir + QStringLiteral("/16x16/status"))) {
        return false;
    }
    QFile index(dir + QStringLiteral("/index.theme"));
    if (!index.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The index declares a single fixed 16-pixel directory, which is where every icon of this
    // theme is placed.
    index.write(
        "[Icon Theme]\nName=" + theme.toUtf8() + "\nDirectories=16x16/status\n\n[16x16/status]\nSize=16\nType=Fixed\n");
    index.close();
    // The same red image is saved under each name. The tests compare icon names only, and a filled
    // image keeps pixmap() from being null.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (const QString &name : names) {
        // Returns false on the first file that cannot be saved; files already written stay on
        // disk.
        if (!image.save(dir + QStringLiteral("/16x16/status/") + name + QStringLiteral(".png"))) {
            return false;
        }
    }
    return true;
}

QString nameOf(const QIcon &icon)
{
    // A null icon maps to (null), so a row can expect no icon as a plain string and a failure
    // prints something readable.
    return icon.isNull() ? QStringLiteral("(null)") : icon.name();
}

const QString error = QStringLiteral("data-error");
const QString success = QStringLiteral("data-success");
const QString info = QStringLiteral("data-information");

} // namespace

class FormattingIconsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir themes;
    // Held by pointer so it can be made in initTestCase and destroyed in cleanupTestCase.
    std::unique_ptr<Test::KeyArena> arena;
    // Counter behind each key's fingerprint, so no two keys built by makeKey share one.
    int serial = 0;

    // An OpenPGP key with one user ID of the given validity; capabilities as letters.
    Test::KeyBuilder makeKey(GpgME::UserID::Validity validity, const char *capabilities = "sce")
    {
        // Serial 1 becomes 39 zeros followed by 1, a 40-character fingerprint.
        const QByteArray fpr = QByteArray::number(++serial).rightJustified(40, '0');
        auto b = arena->key();
        b.fingerprint(fpr.constData()).protocol(GpgME::OpenPGP).keyListMode(GpgME::Local | GpgME::Validate);
        // The capability letters go to the one subkey, which is marked secret.
        b.subkey().capabilities(capabilities).secret();
        // The user ID is given both as text and as split name and address fields.
        b.userID("Test <test@example.org>").name("Test").email("test@example.org").validity(validity);
        // Returns the builder, not the key, so a test can add user IDs or key states before
        // calling key().
        return b;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(themes.isValid());
        // The main theme holds every icon name the tests expect, dialog-question included.
        QVERIFY(writeTheme(themes.path(), QStringLiteral("vemo-test"),
            {error, success, info, QStringLiteral("data-question"), QStringLiteral("dialog-question"),
                QStringLiteral("emblem-unavailable"), QStringLiteral("data-warning")}));
        // A second theme holding only dialog-question, for questionIconFallsBack.
        QVERIFY(writeTheme(themes.path(), QStringLiteral("vemo-test-dialog"), {QStringLiteral("dialog-question")}));
        // Only the temporary folder is searched. With the fallback theme cleared, a name missing
        // from the active theme stays unresolved instead of coming from some other theme.
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setFallbackThemeName(QString());
        QIcon::setThemeName(QStringLiteral("vemo-test"));
        arena = std::make_unique<Test::KeyArena>();
    }

    void cleanupTestCase() { arena.reset(); }

    void statusIcons()
    {
        QCOMPARE(nameOf(errorIcon()), error);
        QCOMPARE(nameOf(successIcon()), success);
        QCOMPARE(nameOf(infoIcon()), info);
        QCOMPARE(nameOf(questionIcon()), QStringLiteral("data-question"));
        QCOMPARE(nameOf(unavailableIcon()), QStringLiteral("emblem-unavailable"));
        QCOMPARE(nameOf(warningIcon()), QStringLiteral("data-warning"));
        QVERIFY(!errorIcon().pixmap(16).isNull());
    }

    void questionIconFallsBack()
    {
        // This theme lacks data-question, so the name seen must come from falling back to
        // dialog-question.
        QIcon::setThemeName(QStringLiteral("vemo-test-dialog"));
        const QString name = nameOf(questionIcon());
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the other theme active for later slots.
        QIcon::setThemeName(QStringLiteral("vemo-test"));
        QCOMPARE(name, QStringLiteral("dialog-question"));
    }

    void userIDValidity_data()
    {
        QTest::addColumn<int>("validity");
        QTest::addColumn<QString>("icon");
        // Unknown and undefined validity expect the information icon, never the error icon;
        // marginal or better expects the success icon.
        QTest::newRow("unknown") << int(GpgME::UserID::Unknown) << info;
        QTest::newRow("undefined") << int(GpgME::UserID::Undefined) << info;
        QTest::newRow("never") << int(GpgME::UserID::Never) << error;
        QTest::newRow("marginal") << int(GpgME::UserID::Marginal) << success;
        QTest::newRow("full") << int(GpgME::UserID::Full) << success;
        QTest::newRow("ultimate") << int(GpgME::UserID::Ultimate) << success;
    }

    void userIDValidity()
    {
        QFETCH(int, validity);
        QFETCH(QString, icon);
        const GpgME::Key key = makeKey(GpgME::UserID::Validity(validity)).key();
        QCOMPARE(nameOf(iconForUid(key.userID(0))), icon);
        QCOMPARE(nameOf(IconProvider().icon(key.userID(0))), icon);
        QCOMPARE(nameOf(IconProvider().icon(key)), icon);
        IconProvider both;
        // Asking for both encryption and signing changes nothing here, since makeKey's default sce
        // subkey can do both.
        both.usage = KeyUsage(KeyUsage::Encrypt | KeyUsage::Sign);
        QCOMPARE(nameOf(both.icon(key)), icon);
    }

    void badKeysAndUserIDs_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("iconForUid");
        QTest::addColumn<QString>("provider");
        // A revoked user ID or an expired key counts for both; a disabled key only for the
        // provider, which shows what can be used.
        QTest::newRow("revoked user ID") << QStringLiteral("revoked uid") << error << error;
        // An invalid user ID is expected to change only the provider's icon.
        QTest::newRow("invalid user ID") << QStringLiteral("invalid uid") << success << error;
        QTest::newRow("expired key") << QStringLiteral("expired") << error << error;
        QTest::newRow("disabled key") << QStringLiteral("disabled") << success << error;
        QTest::newRow("usable") << QString() << success << success;
    }

    void badKeysAndUserIDs()
    {
        QFETCH(QString, state);
        QFETCH(QString, iconForUid);
        QFETCH(QString, provider);
        // The first user ID stays fully valid; each row changes only the second user ID or the
        // key, and the checks read userID(1).
        auto b = makeKey(GpgME::UserID::Full);
        if (state == QLatin1String("revoked uid")) {
            b.userID("Second <second@example.org>").validity(GpgME::UserID::Full).revoked();
        } else if (state == QLatin1String("invalid uid")) {
            b.userID("Second <second@example.org>").validity(GpgME::UserID::Full).invalid();
        } else {
            b.userID("Second <second@example.org>").validity(GpgME::UserID::Full);
        }
        if (state == QLatin1String("expired")) {
            b.expired();
        } else if (state == QLatin1String("disabled")) {
            b.disabled();
        }
        const GpgME::Key key = b.key();
        // Qualified so the free function is not hidden by the QString column of the same name
        // fetched above.
        QCOMPARE(nameOf(Formatting::iconForUid(key.userID(1))), iconForUid);
        QCOMPARE(nameOf(IconProvider().icon(key.userID(1))), provider);
    }

    void usage_data()
    {
        QTest::addColumn<QByteArray>("capabilities");
        QTest::addColumn<int>("usage");
        QTest::addColumn<QString>("icon");
        // Capability letters as GnuPG writes them: s sign, c certify, e encrypt. A missing ability
        // counts only when that use is wanted.
        QTest::newRow("cannot encrypt, encryption wanted") << QByteArray("sc") << int(KeyUsage::Encrypt) << error;
        QTest::newRow("cannot encrypt, nothing wanted") << QByteArray("sc") << int(KeyUsage::None) << success;
        QTest::newRow("cannot encrypt, signing wanted") << QByteArray("sc") << int(KeyUsage::Sign) << success;
        QTest::newRow("cannot sign, signing wanted") << QByteArray("e") << int(KeyUsage::Sign) << error;
        QTest::newRow("cannot sign, encryption wanted") << QByteArray("e") << int(KeyUsage::Encrypt) << success;
        // Only the encrypt and sign bits count.
        QTest::newRow("cannot certify, certify wanted")
            << QByteArray("se") << int(KeyUsage::Certify | KeyUsage::Authenticate) << success;
    }

    void usage()
    {
        QFETCH(QByteArray, capabilities);
        QFETCH(int, usage);
        QFETCH(QString, icon);
        const GpgME::Key key = makeKey(GpgME::UserID::Full, capabilities.constData()).key();
        IconProvider provider;
        provider.usage = KeyUsage(KeyUsage::Flags(usage));
        QCOMPARE(nameOf(provider.icon(key.userID(0))), icon);
        // A group holding just this key is expected to get the same icon as its user ID.
        QCOMPARE(nameOf(provider.icon(
                     KeyGroup(QStringLiteral("g"), QStringLiteral("G"), {key}, KeyGroup::ApplicationConfig))),
            icon);
    }

    void keyWithoutUserIDs()
    {
        // Built directly rather than with makeKey, so the key has no user ID.
        auto b = arena->key();
        b.fingerprint("00000000000000000000000000000000000000FF").protocol(GpgME::OpenPGP);
        b.subkey().capabilities("sce").secret();
        const GpgME::Key key = b.key();
        // A key without user IDs and a null user ID both get the error icon.
        QCOMPARE(nameOf(IconProvider().icon(key)), error);
        QCOMPARE(nameOf(IconProvider().icon(GpgME::UserID())), error);
    }

    void groups_data()
    {
        QTest::addColumn<QList<int>>("validities");
        QTest::addColumn<bool>("withBadKey");
        QTest::addColumn<QString>("icon");
        // The rows expect the worst member to decide, error over information over success, and an
        // empty group to show information.
        QTest::newRow("empty") << QList<int>() << false << info;
        QTest::newRow("full and marginal")
            << QList<int> {GpgME::UserID::Full, GpgME::UserID::Marginal} << false << success;
        QTest::newRow("full and unknown") << QList<int> {GpgME::UserID::Full, GpgME::UserID::Unknown} << false << info;
        QTest::newRow("ultimate and never")
            << QList<int> {GpgME::UserID::Ultimate, GpgME::UserID::Never} << false << error;
        QTest::newRow("one bad key") << QList<int> {GpgME::UserID::Full} << true << error;
    }

    void groups()
    {
        QFETCH(QList<int>, validities);
        QFETCH(bool, withBadKey);
        QFETCH(QString, icon);
        std::vector<GpgME::Key> keys;
        for (int validity : validities) {
            keys.push_back(makeKey(GpgME::UserID::Validity(validity)).key());
        }
        if (withBadKey) {
            // Fully valid like the others but revoked, so this one bad key decides the group's
            // icon.
            auto b = makeKey(GpgME::UserID::Full);
            b.revoked();
            keys.push_back(b.key());
        }
        const KeyGroup group(QStringLiteral("id"), QStringLiteral("Group"), keys, KeyGroup::ApplicationConfig);
        QCOMPARE(nameOf(validityIcon(group)), icon);
        QCOMPARE(nameOf(IconProvider().icon(group)), icon);
    }

    void certifications_data()
    {
        QTest::addColumn<uint>("status");
        QTest::addColumn<uint>("sigClass");
        QTest::addColumn<bool>("invalid");
        QTest::addColumn<QString>("icon");
        QTest::newRow("class 0x10") << uint(GPG_ERR_NO_ERROR) << 0x10u << false << success;
        QTest::newRow("class 0x12") << uint(GPG_ERR_NO_ERROR) << 0x12u << false << success;
        QTest::newRow("class 0x13") << uint(GPG_ERR_NO_ERROR) << 0x13u << false << success;
        // Class 0x18 is expected to have no icon at all, unlike the other classes with a clean
        // status.
        QTest::newRow("class 0x18") << uint(GPG_ERR_NO_ERROR) << 0x18u << false << QStringLiteral("(null)");
        QTest::newRow("revocation") << uint(GPG_ERR_NO_ERROR) << 0x30u << false << error;
        QTest::newRow("invalid") << uint(GPG_ERR_NO_ERROR) << 0x10u << true << error;
        QTest::newRow("signature expired") << uint(GPG_ERR_SIG_EXPIRED) << 0x10u << false << info;
        QTest::newRow("key expired") << uint(GPG_ERR_KEY_EXPIRED) << 0x10u << false << info;
        QTest::newRow("bad signature") << uint(GPG_ERR_BAD_SIGNATURE) << 0x10u << false << error;
        // A missing signer key gets the question icon, while expired signatures and expired keys
        // get the information icon.
        QTest::newRow("no public key") << uint(GPG_ERR_NO_PUBKEY) << 0x10u << false << QStringLiteral("data-question");
        QTest::newRow("general error") << uint(GPG_ERR_GENERAL) << 0x10u << false << error;
    }

    void certifications()
    {
        QFETCH(uint, status);
        QFETCH(uint, sigClass);
        QFETCH(bool, invalid);
        QFETCH(QString, icon);
        auto b = makeKey(GpgME::UserID::Full);
        // The certification sits on a second user ID, hence userID(1) below.
        b.userID("Certified <c@example.org>")
            .signature("1122334455667788")
            .status(gpgme_error_t(status))
            .sigClass(sigClass)
            .invalid(invalid);
        const GpgME::Key key = b.key();
        const GpgME::UserID::Signature certification = key.userID(1).signature(0);
        // Confirms the builder attached the signature before its icon is compared.
        QVERIFY(!certification.isNull());
        QCOMPARE(nameOf(validityIcon(certification)), icon);
    }
};

// QIcon theme lookups and pixmaps need a GUI application object, so this test uses QTEST_MAIN
// rather than the guiless variant.
QTEST_MAIN(FormattingIconsTest)
#include "tst_formatting_icons.moc"
