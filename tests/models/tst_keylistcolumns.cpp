// What each column of a key row and a group row shows, per role, for made-up keys: texts, dates,
// fonts, colours and icons of the key filters, tags from certification remarks, and key material
// that looks like markup or placeholders.

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/useridproxymodel.h>

#include <Vemo/engine/systeminfo.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/dnattributes.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/platform/tvcolorschememanager.h>
#include <Vemo/qgpgme/metatypes.h>

#include "expectedcells.h"
#include "support/cachedkeys.h"
#include "support/highcontrast.h"
#include "support/keybuilder.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <ctime>
#include <memory>

using namespace Vemo;
using Model = AbstractKeyListModel;

namespace {

// 2024-03-05 and 2031-03-01, 12:00 UTC.
constexpr long created = 1709640000;
// Later than created; alice's first subkey and the certificate's subkey get it, so their Valid
// Until cells show a date, while keys built without an expires call show an empty cell.
constexpr long expires = 1930132800;
// The key-list mode given to most made-up keys; revoked is built without one, which is why the
// tags test expects the loading text for it instead of remarks.
constexpr unsigned int localWithNotations = 0x1 | 0x4 | 0x8;

// Markup tags and a %1 placeholder inside a name; every test on it expects these characters back
// unchanged, never rendered and never substituted.
const char hostileName[] = "<b>x</b> %1 <img src=x>";
// The whole user ID built around hostileName; the name column must return exactly this string in
// the display, edit, clipboard and spoken roles, and plain-text tooltips must contain it.
const char hostileUid[] = "<b>x</b> %1 <img src=x> <x@example.org>";

// Builds every made-up key at once; initTestCase keeps one instance for the whole run, and slots
// that need extra records build them through the same arena.
struct Keys
{
    // Declared first, so it is constructed before the key members below and destroyed after them.
    Test::KeyArena arena;
    GpgME::Key alice; // OpenPGP, expires, all the fields
    GpgME::Key forever; // OpenPGP, never expires, no name, no address
    GpgME::Key certificate; // X.509
    GpgME::Key revoked; // matched by the appearance filter of the test configuration
    GpgME::Key hostile; // a user ID that looks like markup
    // Its fingerprint ends in the 16 digits passed to alice's first signature; as a remark key it
    // yields that signature's "work" notation.
    GpgME::Key remarker; // makes the remarks
    // Matches alice's second signature and yields "friend"; listed after remarker, it comes second
    // in the tags text.
    GpgME::Key remarker2;

    Keys()
    {
        auto r = arena.key();
        r.fingerprint("EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE").protocol(GpgME::OpenPGP);
        r.subkey().capabilities("sc");
        remarker = r.key();
        auto r2 = arena.key();
        r2.fingerprint("9999999999999999999999999999999999999999").protocol(GpgME::OpenPGP);
        r2.subkey().capabilities("sc");
        remarker2 = r2.key();

        auto a = arena.key();
        a.fingerprint("A1A2A3A4A5A6A7A8A9A0B1B2B3B4B5B6B7B8B9B0")
            .protocol(GpgME::OpenPGP)
            .keyListMode(localWithNotations);
        a.ownerTrust(GpgME::Key::Ultimate).origin(GpgME::Key::OriginWKD).lastUpdate(created);
        // The first subkey: its creation, expiry, algorithm, length and keygrip feed the Valid
        // From, Valid Until, Algorithm and Keygrip cells that keyTexts and
        // everyColumnGivesTextOrDate read.
        a.subkey()
            .capabilities("sc")
            .timestamp(created)
            .expires(expires)
            .algorithm(GPGME_PK_RSA)
            .length(3072)
            .keyGrip("0123456789ABCDEF0123456789ABCDEF01234567");
        // An encryption subkey with its own fingerprint; the Key ID column still shows the last 16
        // hex digits of the primary fingerprint, not of this one.
        a.subkey().fingerprint("C1C2C3C4C5C6C7C8C9C0D1D2D3D4D5D6D7D8D9D0").capabilities("e").timestamp(created);
        a.canSign().canEncrypt().canCertify();
        auto uid = a.userID("Alice Own <alice@example.org>").name("Alice Own").email("alice@example.org");
        uid.validity(GpgME::UserID::Ultimate);
        // Two notations on this signature, but only the one whose name the second signature shares
        // reaches the tags: the expected text is "work; friend", without "x".
        uid.signature("EEEEEEEEEEEEEEEE").notation("rem@gnupg.org", "work").notation("other@example.org", "x");
        uid.signature("9999999999999999").notation("rem@gnupg.org", "friend");
        alice = a.key();

        auto f = arena.key();
        f.fingerprint("F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0")
            .protocol(GpgME::OpenPGP)
            .keyListMode(localWithNotations);
        f.subkey().capabilities("sc").timestamp(created);
        // An empty user ID: the name and e-mail cells are empty while their spoken texts say there
        // is none, and with no expires call Valid Until stays empty too.
        f.userID("");
        forever = f.key();

        auto c = arena.key();
        c.fingerprint("CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC").protocol(GpgME::CMS).keyListMode(localWithNotations);
        // Issuer and serial feed their own columns; alice, built without them, shows an empty
        // issuer cell.
        c.issuerName("CN=Test Intermediate,O=Test").issuerSerial("03");
        c.subkey().capabilities("se").timestamp(created).expires(expires);
        c.userID("CN=Leaf,O=Test").validity(GpgME::UserID::Full);
        certificate = c.key();

        auto v = arena.key();
        // Revoked at key, subkey and user-ID level; the is-revoked filter in revokedLook picks it,
        // giving it red text on blue, a bold font and the dialog-error icon.
        v.fingerprint("DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD").protocol(GpgME::OpenPGP).revoked();
        v.subkey().capabilities("sc").timestamp(created).revoked();
        v.userID("Rita <rita@example.net>").name("Rita").email("rita@example.net").revoked();
        revoked = v.key();

        auto h = arena.key();
        h.fingerprint("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB")
            .protocol(GpgME::OpenPGP)
            .keyListMode(localWithNotations);
        h.subkey().capabilities("sc").timestamp(created);
        h.userID(hostileUid).name(hostileName).email("x@example.org").validity(GpgME::UserID::Full);
        hostile = h.key();
    }
};

// One appearance filter for revoked keys; the built-in filters lend no appearance.
const char revokedLook[] = "[Key Filter #1]\nid=revoked-look\nis-revoked=true\nforeground-color=255,0,0\n"
                           "background-color=0,0,255\nfont-bold=true\nicon=dialog-error\nmatch-contexts=appearance\n";

// Overwrites the filter configuration file under the generic config location; QFile closes and
// flushes when the function returns, so a reload right after reads the new text. A failing QVERIFY
// here leaves only this helper, yet still fails the calling test.
void writeFilterConfig(const char *text)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(QDir().mkpath(config));
    QFile file(config + QStringLiteral("/libvemorarc"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A tiny icon theme, so that theme icons keep their names.
void writeIconTheme(const QStringList &names)
{
    // Static, so the theme directory outlives this call and stays on the search path until the
    // process ends.
    static QTemporaryDir themes;
    const QString dir = themes.path() + QStringLiteral("/test/16x16/status");
    QDir().mkpath(dir);
    QFile index(themes.path() + QStringLiteral("/test/index.theme"));
    index.open(QIODevice::WriteOnly);
    // One fixed 16-pixel directory; QIcon only searches the directories that index.theme lists.
    index.write("[Icon Theme]\nName=test\nDirectories=16x16/status\n\n[16x16/status]\nSize=16\nType=Fixed\n");
    index.close();
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (const QString &name : names) {
        // Every named icon gets the same red image, since the tests compare only QIcon::name(),
        // which theme icons keep.
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("test"));
}

QString date(int y, int m, int d)
{
    // Uses the default locale at the time of the call; data functions run after initTestCase has
    // set US English, so the expected dates match the model's short format.
    return QLocale().toString(QDate(y, m, d), QLocale::ShortFormat);
}

} // namespace

class KeyListColumnsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Keys> keys;
    Model *model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Finds the cell by key rather than by row, so the tests hold whatever row order the model
    // picks.
    QModelIndex cell(const GpgME::Key &key, int column) const { return model->index(key, column); }

private Q_SLOTS:
    void initTestCase()
    {
        // Must come before any data function builds expected dates and spoken texts.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        writeFilterConfig(revokedLook);
        // Written before the model exists; the theme supplies the filter icon, the icon of the
        // usable group and the warning icon of the mixed group.
        writeIconTheme({"dialog-error", "group", "data-warning"});

        keys = std::make_unique<Keys>();
        model = Model::createFlatKeyListModel(nullptr);
        tester
            = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The two remark keys are not listed; the groups follow the five keys, so the last two
        // rows are Usable and then Mixed, which groupRows and groupRowsAnswerTheirGroup count on.
        model->setKeys({keys->alice, keys->forever, keys->certificate, keys->revoked, keys->hostile});
        model->setGroups(
            {KeyGroup(QStringLiteral("g1"), QStringLiteral("Usable"), {keys->alice}, KeyGroup::ApplicationConfig),
                KeyGroup(QStringLiteral("g2"), QStringLiteral("Mixed"), {keys->alice, keys->revoked},
                    KeyGroup::GnuPGConfig)});
    }

    void cleanupTestCase()
    {
        // The tester goes before the model it watches, and the keys go last.
        tester.reset();
        delete model;
        keys.reset();
    }

    void headers()
    {
        // Seventeen sections; section 13 has an empty title, compared as an empty string in each
        // role.
        const QStringList titles = {"Name", "E-Mail", "Valid From", "Valid Until", "Protocol", "Key ID", "Fingerprint",
            "Issuer", "Serial Number", "Certification Trust", "Origin", "Last Update", "Status", QString(), "Tags",
            "Algorithm", "Keygrip"};
        QCOMPARE(model->columnCount(), int(titles.size()));
        for (int section = 0; section < titles.size(); ++section) {
            for (int role : {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole}) {
                QCOMPARE(model->headerData(section, Qt::Horizontal, role).toString(), titles[section]);
            }
            // Only horizontal headers carry data, and no header carries an icon.
            QVERIFY(!model->headerData(section, Qt::Vertical).isValid());
            QVERIFY(!model->headerData(section, Qt::Horizontal, Qt::DecorationRole).isValid());
        }
        // SummaryColumn and ColumnCount both answer no header at all.
        QVERIFY(!model->headerData(Model::SummaryColumn, Qt::Horizontal).isValid());
        QVERIFY(!model->headerData(Model::ColumnCount, Qt::Horizontal).isValid());
    }

    void keyTexts_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");

        // ClipboardRole gives the text without the spacing used for display, as the key ID and
        // fingerprint rows show.
        const int display = Qt::DisplayRole, edit = Qt::EditRole, clip = ClipboardRole, spoken = Qt::AccessibleTextRole;
        // A char literal becomes a QString variant, so keyTexts also checks that these cells
        // answer strings.
        auto row = [](const char *name, const char *which, int column, int role, const QVariant &expected) {
            QTest::newRow(name) << QString::fromLatin1(which) << column << role << expected;
        };
        row("name", "alice", Model::NameColumn, display, "Alice Own");
        row("name edit", "alice", Model::NameColumn, edit, "Alice Own");
        row("name clipboard", "alice", Model::NameColumn, clip, "Alice Own");
        row("no name", "forever", Model::NameColumn, display, "");
        row("no name spoken", "forever", Model::NameColumn, spoken, "no name");
        row("e-mail", "alice", Model::EMailColumn, display, "alice@example.org");
        row("no e-mail spoken", "forever", Model::EMailColumn, spoken, "no email");
        row("valid from", "alice", Model::ValidFromColumn, display, date(2024, 3, 5));
        row("valid from edit", "alice", Model::ValidFromColumn, edit, QDate(2024, 3, 5));
        row("valid from spoken", "alice", Model::ValidFromColumn, spoken, "March 5, 2024");
        row("valid until", "alice", Model::ValidUntilColumn, display, date(2031, 3, 1));
        row("valid until edit", "alice", Model::ValidUntilColumn, edit, QDate(2031, 3, 1));
        row("never expires", "forever", Model::ValidUntilColumn, display, "");
        // A valid variant holding a null QDate: the edit role must still answer with the QDate
        // type, unlike the out-of-range row below, whose expected value is invalid.
        row("never expires edit", "forever", Model::ValidUntilColumn, edit, QDate());
        row("never expires spoken", "forever", Model::ValidUntilColumn, spoken, "unlimited");
        row("protocol", "alice", Model::ProtocolColumn, display, "OpenPGP");
        row("protocol x509", "certificate", Model::ProtocolColumn, display, "S/MIME");
        // The key ID is the last 16 hex digits of alice's fingerprint (B3B4 to B9B0), grouped by
        // four for display and run together for the clipboard.
        row("key id", "alice", Model::KeyIDColumn, display, "B3B4 B5B6 B7B8 B9B0");
        row("key id clipboard", "alice", Model::KeyIDColumn, clip, "B3B4B5B6B7B8B9B0");
        // The edit role groups the 40 digits by four and puts a double space after the fifth
        // group.
        row("fingerprint", "alice", Model::FingerprintColumn, edit,
            "A1A2 A3A4 A5A6 A7A8 A9A0  B1B2 B3B4 B5B6 B7B8 B9B0");
        row("fingerprint clipboard", "alice", Model::FingerprintColumn, clip,
            "A1A2A3A4A5A6A7A8A9A0B1B2B3B4B5B6B7B8B9B0");
        row("issuer", "certificate", Model::IssuerColumn, display, "CN=Test Intermediate,O=Test");
        row("serial number", "certificate", Model::SerialNumberColumn, clip, "03");
        row("no issuer", "alice", Model::IssuerColumn, display, "");
        row("origin", "alice", Model::OriginColumn, display, "WKD");
        row("no origin", "forever", Model::OriginColumn, display, "");
        row("last update", "alice", Model::LastUpdateColumn, display, date(2024, 3, 5));
        row("last update edit", "alice", Model::LastUpdateColumn, edit, QDate(2024, 3, 5));
        row("never updated edit", "forever", Model::LastUpdateColumn, edit, QDate());
        row("keygrip", "alice", Model::KeygripColumn, clip, "0123456789ABCDEF0123456789ABCDEF01234567");
        // Its first "<...>" is its address ("b"), so the name alone would hide the rest: shown whole.
        row("hostile name", "hostile", Model::NameColumn, display, hostileUid);
        row("hostile name edit", "hostile", Model::NameColumn, edit, hostileUid);
        row("hostile name clipboard", "hostile", Model::NameColumn, clip, hostileUid);
        row("hostile name spoken", "hostile", Model::NameColumn, spoken, hostileUid);
        row("out of range column", "alice", Model::ColumnCount, display, QVariant());
    }

    void keyTexts()
    {
        QFETCH(QString, which);
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        const std::map<QString, GpgME::Key> byName = {{"alice", keys->alice}, {"forever", keys->forever},
            {"certificate", keys->certificate}, {"hostile", keys->hostile}};
        // Only the row comes from the key; the column comes from the data row, so ColumnCount
        // yields an invalid index and with it an invalid variant.
        const QModelIndex row = model->index(byName.at(which));
        const QVariant value = model->index(row.row(), column).data(role);
        if (!expected.isValid()) {
            QVERIFY(!value.isValid());
            return;
        }
        // Checking the type first stops a QDate from passing against a string of the same date.
        QCOMPARE(value.metaType(), expected.metaType());
        QCOMPARE(value, expected);
    }

    // The texts that depend on the display texts of the formatting functions: present, in the
    // right type, and for the other columns text in every role (only the date columns give dates).
    void everyColumnGivesTextOrDate()
    {
        for (int column = 0; column < Model::ColumnCount; ++column) {
            if (column == Model::TagsColumn) {
                continue; // only with remark keys, see tags()
            }
            // Only the three date columns answer QDate in the edit role; the display and spoken
            // roles answer strings in every column.
            const bool dated = column == Model::ValidFromColumn || column == Model::ValidUntilColumn
                || column == Model::LastUpdateColumn;
            const QModelIndex index = cell(keys->alice, column);
            QCOMPARE(index.data(Qt::EditRole).metaType().id(), dated ? QMetaType::QDate : QMetaType::QString);
            QCOMPARE(index.data(Qt::DisplayRole).metaType().id(), int(QMetaType::QString));
            QCOMPARE(index.data(Qt::AccessibleTextRole).metaType().id(), int(QMetaType::QString));
            // Key and fingerprint roles answer the same in every column of a key row, while the
            // group and user-ID roles stay empty.
            QCOMPARE(
                index.data(FingerprintRole).toString(), QStringLiteral("A1A2A3A4A5A6A7A8A9A0B1B2B3B4B5B6B7B8B9B0"));
            QCOMPARE(index.data(KeyRole).value<GpgME::Key>().primaryFingerprint(), keys->alice.primaryFingerprint());
            QVERIFY(!index.data(GroupRole).isValid());
            QVERIFY(!index.data(UserIDRole).isValid());
        }
        // Checked only for being non-empty, since these texts come from formatting functions that
        // this test does not pin down.
        QVERIFY(!cell(keys->alice, Model::SummaryColumn).data().toString().isEmpty());
        QVERIFY(!cell(keys->alice, Model::AlgorithmColumn).data().toString().isEmpty());
        QVERIFY(!cell(keys->alice, Model::CertificationTrustColumn).data().toString().isEmpty());
    }

    void hostileUserIDStaysText()
    {
        const QString name = QString::fromUtf8(hostileName);
        QVERIFY(cell(keys->hostile, Model::SummaryColumn).data().toString().contains(name));
        // The address gpg finds the key under: its first "<...>".
        QCOMPARE(cell(keys->hostile, Model::EMailColumn).data().toString(), QStringLiteral("b"));
        // Widens the tooltip options so the name and fingerprint tooltips carry the user ID; they
        // are set back to 2 below because toolTipFollowsOptions starts from that value.
        model->setToolTipOptions(0x400 | 0x200 | 0x002);
        for (int column : {int(Model::NameColumn), int(Model::FingerprintColumn)}) {
            QTextDocument tip;
            // Parsed as HTML and read back as plain text: unescaped tags would be taken as markup
            // and vanish, so the check passes only if the user ID was escaped.
            tip.setHtml(cell(keys->hostile, column).data(Qt::ToolTipRole).toString());
            QVERIFY2(tip.toPlainText().contains(QString::fromUtf8(hostileUid)), qPrintable(tip.toPlainText()));
        }
        model->setToolTipOptions(2);
    }

    void toolTipFollowsOptions()
    {
        // The value left by hostileUserIDStaysText, and it already gives a non-empty tooltip.
        QCOMPARE(model->toolTipOptions(), 2);
        const QString validityOnly = cell(keys->alice, Model::EMailColumn).data(Qt::ToolTipRole).toString();
        QVERIFY(!validityOnly.isEmpty());
        // With 0 the tooltip is an empty string.
        model->setToolTipOptions(0);
        QCOMPARE(cell(keys->alice, Model::EMailColumn).data(Qt::ToolTipRole).toString(), QString());
        model->setToolTipOptions(2 | 0x200);
        // Adding 0x200 must change the name tooltip compared with option 2 alone; the exact text
        // is not pinned down.
        QVERIFY(cell(keys->alice, Model::NameColumn).data(Qt::ToolTipRole).toString() != validityOnly);
        model->setToolTipOptions(2);
    }

    void fontsColoursAndIcons()
    {
        for (int column = 0; column < Model::ColumnCount; ++column) {
            // Only the key ID and fingerprint columns use the monospace family.
            const bool mono = column == Model::KeyIDColumn || column == Model::FingerprintColumn;
            const QFont plain = cell(keys->alice, column).data(Qt::FontRole).value<QFont>();
            QCOMPARE(plain.family() == QStringLiteral("monospace"), mono);
            QVERIFY(!plain.bold());
            // The bold font on every column of the revoked key comes from font-bold in the filter;
            // alice matches no appearance filter, so she gets neither colour.
            QVERIFY(cell(keys->revoked, column).data(Qt::FontRole).value<QFont>().bold());
            QVERIFY(!cell(keys->alice, column).data(Qt::ForegroundRole).isValid());
            QVERIFY(!cell(keys->alice, column).data(Qt::BackgroundRole).isValid());
            // The filter icon appears only in the name column.
            if (column != Model::NameColumn) {
                QVERIFY(!cell(keys->revoked, column).data(Qt::DecorationRole).isValid());
            }
        }
        QCOMPARE(cell(keys->revoked, Model::NameColumn).data(Qt::DecorationRole).value<QIcon>().name(),
            QStringLiteral("dialog-error"));
        QVERIFY(!cell(keys->alice, Model::NameColumn).data(Qt::DecorationRole).isValid());
    }

    // Run here with the high-contrast check as the process found it, and once more in a child
    // process that has it switched on.
    void coloursFollowHighContrast()
    {
        // In a plain run this is false: the colour checks expect the filter's colours, and the
        // last line reruns this slot in a child where it is true.
        const bool highContrast = SystemInfo::isHighContrastColorSchemeInUse();
        // The child must see the check switched on (and so never starts a child of its own).
        QCOMPARE(highContrast, qEnvironmentVariableIsSet("VEMO_HIGH_CONTRAST_MODE"));
        for (int column = 0; column < Model::ColumnCount; ++column) {
            const QVariant fg = cell(keys->revoked, column).data(Qt::ForegroundRole);
            const QVariant bg = cell(keys->revoked, column).data(Qt::BackgroundRole);
            if (highContrast) {
                // High contrast drops the filter's colours altogether instead of swapping in
                // others.
                QVERIFY(!fg.isValid());
                QVERIFY(!bg.isValid());
            } else {
                QCOMPARE(fg.value<QColor>(), QColor(255, 0, 0));
                QCOMPARE(bg.value<QColor>(), QColor(0, 0, 255));
            }
        }
        if (highContrast) {
            // A colour scheme that the application chooses ends the high-contrast look, and the
            // filters' colours come back; they go again with it.
            TvColorSchemeManager::instance()->activateScheme(QStringLiteral("Test"));
            QCOMPARE(
                cell(keys->revoked, Model::NameColumn).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
            TvColorSchemeManager::instance()->activateScheme(QString());
            QVERIFY(!cell(keys->revoked, Model::NameColumn).data(Qt::ForegroundRole).isValid());
            return;
        }
        // The child's exit code; 0 means every check in the child passed.
        QCOMPARE(Test::runInHighContrast("coloursFollowHighContrast"), 0);
    }

    // The rows keep what they show per key record; each value follows what it comes from: the
    // key filters (reloaded with another configuration), the application font, a newer listing
    // of a key, and what the key cache holds (a key it does not hold that never expires shows
    // "unknown").
    void rowsFollowWhatTheirValuesComeFrom()
    {
        // Starts from the filter loaded in initTestCase: red text and a bold font.
        QCOMPARE(cell(keys->revoked, Model::EMailColumn).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        QVERIFY(cell(keys->revoked, Model::KeyIDColumn).data(Qt::FontRole).value<QFont>().bold());
        // A filter with the same id but green text, italic, the group icon and neither background
        // nor bold.
        writeFilterConfig("[Key Filter #1]\nid=revoked-look\nis-revoked=true\nforeground-color=0,128,0\n"
                          "font-italic=true\nicon=group\nmatch-contexts=appearance\n");
        KeyFilterManager::instance()->reload();
        QCOMPARE(cell(keys->revoked, Model::EMailColumn).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 0));
        QVERIFY(!cell(keys->revoked, Model::EMailColumn).data(Qt::BackgroundRole).isValid());
        const QFont italic = cell(keys->revoked, Model::KeyIDColumn).data(Qt::FontRole).value<QFont>();
        QVERIFY(italic.italic() && !italic.bold());
        // Monospace survives the filter's font change: the family goes with the column, the style
        // with the filter.
        QCOMPARE(italic.family(), QStringLiteral("monospace"));
        QCOMPARE(cell(keys->revoked, Model::NameColumn).data(Qt::DecorationRole).value<QIcon>().name(),
            QStringLiteral("group"));
        // Puts the original filter back so later slots see red, blue and bold again.
        writeFilterConfig(revokedLook);
        KeyFilterManager::instance()->reload();
        QVERIFY(cell(keys->revoked, Model::KeyIDColumn).data(Qt::FontRole).value<QFont>().bold());

        const QFont applicationFont = QGuiApplication::font();
        QFont larger = applicationFont;
        // Seven points more: any size other than the application's shows whether the cell font
        // follows setFont, and the old font is set back right after.
        larger.setPointSize(applicationFont.pointSize() + 7);
        QGuiApplication::setFont(larger);
        QCOMPARE(
            cell(keys->alice, Model::NameColumn).data(Qt::FontRole).value<QFont>().pointSize(), larger.pointSize());
        QGuiApplication::setFont(applicationFont);
        QCOMPARE(cell(keys->alice, Model::NameColumn).data(Qt::FontRole).value<QFont>().pointSize(),
            applicationFont.pointSize());

        // A newer listing of alice: another record with the same fingerprint.
        QCOMPARE(cell(keys->alice, Model::SummaryColumn).data().toString().left(9), QStringLiteral("Alice Own"));
        auto newer = keys->arena.key();
        newer.fingerprint(keys->alice.primaryFingerprint()).protocol(GpgME::OpenPGP);
        // An expired subkey with no expiry time and a user ID without validity: Valid Until reads
        // empty and Status reads "not checked".
        newer.subkey().capabilities("sc").timestamp(created).expired();
        newer.userID("Alice New <alice@example.org>").name("Alice New").email("alice@example.org");
        const GpgME::Key alice = keys->alice;
        // Same fingerprint as alice, so her row is replaced and no row is added; cell() still
        // finds it through the saved handle.
        model->addKey(newer.key());
        QCOMPARE(cell(alice, Model::NameColumn).data().toString(), QStringLiteral("Alice New"));
        QCOMPARE(cell(alice, Model::ValidUntilColumn).data().toString(), QString());
        QCOMPARE(cell(alice, Model::StatusColumn).data().toString(), QStringLiteral("not checked"));
        QVERIFY(cell(alice, Model::SummaryColumn).data().toString().startsWith(QLatin1String("Alice New")));
        // Brings back the original record so the shared model shows alice as before in the
        // remaining slots.
        model->addKey(alice);
        QCOMPARE(cell(alice, Model::NameColumn).data().toString(), QStringLiteral("Alice Own"));

        // forever is not in the cache: as soon as the cache has listed, its expiry is unknown.
        const QModelIndex expiry = cell(keys->forever, Model::ValidUntilColumn);
        // With only alice in the cache, forever (which never expires) reads "unknown"; putting it
        // in the cache empties the cell, and taking it out gives "unknown" again, all through the
        // same index.
        std::shared_ptr<KeyCache> cache = Test::fillKeyCache({keys->alice});
        QCOMPARE(expiry.data().toString(), QStringLiteral("unknown"));
        cache->setKeys({keys->alice, keys->forever});
        QCOMPARE(expiry.data().toString(), QString());
        cache->setKeys({keys->alice});
        QCOMPARE(expiry.data().toString(), QStringLiteral("unknown"));
        // Paired with the fillKeyCache call above.
        Test::emptyKeyCache(cache);
    }

    void textsFollowTheSettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("distinguished-name attribute order") << "dn";
        QTest::newRow("default locale") << "locale";
        QTest::newRow("system time zone") << "tz";
    }

    // Every kept text is worked out again once a setting it comes from changes: in the flat
    // model, in the hierarchical model across a reset that brings the same records back, and in
    // the user-ID proxy, from the next pass of the event loop on.
    void textsFollowTheSettings()
    {
        QFETCH(QString, setting);
        const Test::PlainTextSettings plain;

        auto a = keys->arena.key();
        // A second X.509 key whose DN lists OU, O and C in that order, so a new attribute order
        // gives it a visibly different name.
        a.fingerprint("ABABABABABABABABABABABABABABABABABABABAB").protocol(GpgME::CMS).keyListMode(0x1);
        a.subkey().capabilities("se").timestamp(created).expires(expires);
        a.userID("OU=Audit Unit,O=Audit Org,C=DE").validity(GpgME::UserID::Full);
        const GpgME::Key audit = a.key();
        const std::vector<GpgME::Key> listed = {keys->alice, keys->certificate, audit};
        std::unique_ptr<Model> flat(Model::createFlatKeyListModel(nullptr));
        std::unique_ptr<Model> tree(Model::createHierarchicalKeyListModel(nullptr));
        flat->setKeys(listed);
        tree->setKeys(listed);
        UserIDProxyModel userIDs;
        QAbstractItemModelTester userIDsTester(&userIDs, QAbstractItemModelTester::FailureReportingMode::QtTest);
        userIDs.setSourceModel(flat.get());
        // The flat model's tooltip options are passed to every mismatch check, the proxy's
        // included.
        const int options = flat->toolTipOptions();
        // Collects the name, both dates and the summary of every top-level row of all three
        // models; the setting change must alter at least one of them.
        const auto shown = [&] {
            QStringList texts;
            for (const QAbstractItemModel *m :
                std::initializer_list<const QAbstractItemModel *> {flat.get(), tree.get(), &userIDs}) {
                for (int row = 0; row < m->rowCount(); ++row) {
                    for (int column :
                        {Model::NameColumn, Model::ValidFromColumn, Model::ValidUntilColumn, Model::SummaryColumn}) {
                        texts << m->index(row, column).data().toString();
                    }
                }
            }
            return texts;
        };
        const QStringList before = shown();
        // An empty string means no mismatch; checked both before and after the change.
        QCOMPARE(Test::modelMismatch(*flat, options), QString());
        QCOMPARE(Test::modelMismatch(*tree, options), QString());
        QCOMPARE(Test::modelMismatch(userIDs, options), QString());
        QCOMPARE(
            flat->index(audit, Model::NameColumn).data().toString(), QStringLiteral("OU=Audit Unit,O=Audit Org,C=DE"));

        if (setting == QLatin1String("dn")) {
            DNAttributes::setOrder({QStringLiteral("C"), QStringLiteral("O"), QStringLiteral("OU")});
        } else if (setting == QLatin1String("locale")) {
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        } else {
            // 14 hours ahead of UTC: the creation at noon UTC falls on the next day.
            qputenv("TZ", "Pacific/Kiritimati");
            // tzset makes the C library read TZ again, which qputenv alone does not do.
            tzset();
        }
        // Runs one pass of the event loop so the user-ID proxy has taken the change before
        // anything is read.
        QCoreApplication::processEvents();
        // Resets the hierarchical model with the same records.
        tree->setKeys(listed);

        QVERIFY(shown() != before);
        QCOMPARE(Test::modelMismatch(*flat, options), QString());
        QCOMPARE(Test::modelMismatch(*tree, options), QString());
        QCOMPARE(Test::modelMismatch(userIDs, options), QString());
        if (setting == QLatin1String("dn")) {
            // With the order C, O, OU the audit name reverses its listed order and starts with C.
            QCOMPARE(flat->index(audit, Model::NameColumn).data().toString(),
                QStringLiteral("C=DE,O=Audit Org,OU=Audit Unit"));
        }
    }

    void tags_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("withRemarkKeys");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("two remarks in the remark keys' order")
            << "alice" << true << QVariant(QStringLiteral("work; friend"));
        // Without remark keys the tags cell has no value at all, which is not the same as an empty
        // text.
        QTest::newRow("no remark keys") << "alice" << false << QVariant();
        QTest::newRow("no remarks: empty text") << "hostile" << true << QVariant(QString());
        // revoked was built without the key-list mode the others have, so the placeholder text
        // shows instead of tags.
        QTest::newRow("listed without notations") << "revoked" << true << QVariant(QStringLiteral("Loading..."));
        QTest::newRow("x509 never") << "certificate" << true << QVariant();
    }

    void tags()
    {
        QFETCH(QString, which);
        QFETCH(bool, withRemarkKeys);
        QFETCH(QVariant, expected);
        const std::map<QString, GpgME::Key> byName = {{"alice", keys->alice}, {"hostile", keys->hostile},
            {"revoked", keys->revoked}, {"certificate", keys->certificate}};
        // A fresh model per row, since a model keeps the tags it has worked out for each key.
        std::unique_ptr<Model> fresh(Model::createFlatKeyListModel(nullptr));
        fresh->setKeys({byName.at(which)});
        if (withRemarkKeys) {
            fresh->setRemarkKeys({keys->remarker, keys->remarker2});
        }
        const QVariant value = fresh->index(0, Model::TagsColumn).data();
        QCOMPARE(value.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(value.toString(), expected.toString());
            // A non-null expected text needs a non-null variant; for the empty-text row both
            // checks pass with any empty string.
            QVERIFY(!value.isNull() || expected.toString().isNull());
        }
    }

    // The tags are worked out once per key; new remark keys apply after the keys are set again.
    void tagsAreKeptUntilTheKeysAreSetAgain()
    {
        std::unique_ptr<Model> fresh(Model::createFlatKeyListModel(nullptr));
        fresh->setKeys({keys->alice});
        fresh->setRemarkKeys({keys->remarker, keys->remarker2});
        QCOMPARE(fresh->index(0, Model::TagsColumn).data().toString(), QStringLiteral("work; friend"));
        // Now only remarker2: the kept "work; friend" stays until setKeys below, after which only
        // remarker2's notation, "friend", is left.
        fresh->setRemarkKeys({keys->remarker2});
        QCOMPARE(fresh->index(0, Model::TagsColumn).data().toString(), QStringLiteral("work; friend"));
        fresh->setKeys({keys->alice});
        QCOMPARE(fresh->index(0, Model::TagsColumn).data().toString(), QStringLiteral("friend"));
        QCOMPARE(fresh->remarkKeys().size(), size_t(1));
    }

    void extraOriginsFillUnknownOriginsByRow()
    {
        std::unique_ptr<Model> fresh(Model::createFlatKeyListModel(nullptr));
        // By fingerprint: alice (WKD), then three keys of unknown origin.
        fresh->setKeys({keys->alice, keys->hostile, keys->certificate, keys->revoked},
            {GpgME::Key::OriginKS, GpgME::Key::OriginFile, GpgME::Key::OriginDane});
        // Origins are taken by row: row 0 (alice) keeps her own WKD and leaves OriginKS unused,
        // rows 1 and 2 take the second and third entries, and row 3 has no entry and stays empty.
        const QStringList origins = {fresh->index(0, Model::OriginColumn).data().toString(),
            fresh->index(1, Model::OriginColumn).data().toString(),
            fresh->index(2, Model::OriginColumn).data().toString(),
            fresh->index(3, Model::OriginColumn).data().toString()};
        QCOMPARE(origins, QStringList({"WKD", "File import", "DANE", ""}));
    }

    void groupRows_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("usable");
        QTest::addColumn<QVariant>("mixed");
        // An invalid variant: the cell must answer nothing for that role.
        const QVariant none;
        auto row = [](const char *name, int column, int role, const QVariant &usable, const QVariant &mixed) {
            QTest::newRow(name) << column << role << usable << mixed;
        };
        row("name", Model::NameColumn, Qt::DisplayRole, "Usable", "Mixed");
        row("name spoken", Model::NameColumn, Qt::AccessibleTextRole, "Usable", "Mixed");
        row("protocol", Model::ProtocolColumn, Qt::EditRole, "Group", "Group");
        row("e-mail", Model::EMailColumn, Qt::DisplayRole, none, none);
        row("e-mail spoken", Model::EMailColumn, Qt::AccessibleTextRole, "not applicable", "not applicable");
        row("tags spoken", Model::TagsColumn, Qt::AccessibleTextRole, "not applicable", "not applicable");
        row("keygrip spoken", Model::KeygripColumn, Qt::AccessibleTextRole, "not applicable", "not applicable");
        // Usable holds only alice and shows the group icon; Mixed also holds the revoked key and
        // shows the warning icon.
        row("name icon", Model::NameColumn, Qt::DecorationRole, "group", "data-warning");
        row("summary icon", Model::SummaryColumn, Qt::DecorationRole, "group", "data-warning");
        row("no icon elsewhere", Model::EMailColumn, Qt::DecorationRole, none, none);
        row("no clipboard", Model::NameColumn, ClipboardRole, none, none);
        row("no fingerprint", Model::NameColumn, FingerprintRole, none, none);
        row("no key", Model::NameColumn, KeyRole, none, none);
    }

    void groupRows()
    {
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QVariant, usable);
        QFETCH(QVariant, mixed);
        // The two groups follow the five keys: Usable at rowCount()-2, Mixed in the last row.
        const int firstGroup = model->rowCount() - 2;
        for (const auto &[offset, expected] : {std::pair {0, usable}, std::pair {1, mixed}}) {
            const QVariant value = model->index(firstGroup + offset, column).data(role);
            if (!expected.isValid()) {
                QVERIFY(!value.isValid());
            } else if (role == Qt::DecorationRole) {
                // Icons are compared by their theme name only.
                QCOMPARE(value.value<QIcon>().name(), expected.toString());
            } else {
                QCOMPARE(value.toString(), expected.toString());
            }
        }
    }

    void groupRowsAnswerTheirGroup()
    {
        // The last row is Mixed, whose id is g2.
        const QModelIndex mixed = model->index(model->rowCount() - 1, Model::StatusColumn);
        QCOMPARE(mixed.data(GroupRole).value<KeyGroup>().id(), QStringLiteral("g2"));
        // A group row keeps the default font even though one of its members is revoked.
        QCOMPARE(mixed.data(Qt::FontRole).value<QFont>(), QFont());
        QVERIFY(!mixed.data(Qt::ToolTipRole).toString().isEmpty());
        QVERIFY(!model->index(model->rowCount() - 1, Model::SummaryColumn).data().toString().isEmpty());
    }
};

// QTEST_MAIN runs the slots in declaration order, so later slots inherit the locale, filter file,
// model contents and tooltip options that earlier slots leave behind.
QTEST_MAIN(KeyListColumnsTest)

#include "tst_keylistcolumns.moc"
