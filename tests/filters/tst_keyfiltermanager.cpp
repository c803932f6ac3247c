// The filter manager: its built-in filters over the fixture home's keys, filters configured in a
// test "libvemorarc", the protocol restriction, the list model and the appearance look-ups.

#include <Vemo/filters/keyfiltermanager.h>

#include <Vemo/filters/defaultkeyfilter.h>

#include "support/fixturekeys.h"
#include "support/icontheme.h"
#include "support/keybuilder.h"
#include "support/logcapture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <gpgme++/key.h>

using namespace Vemo;
using Vemo::Test::KeyArena;

namespace {

// The seven built-in filter ids in the order the manager's model lists them. The other tests
// compare model order against this list and pick ids from it by position, so its order matters as
// much as its contents.
const QStringList builtInIds = {
    QStringLiteral("my-certificates"),
    QStringLiteral("trusted-certificates"),
    QStringLiteral("other-certificates"),
    QStringLiteral("all-certificates"),
    QStringLiteral("not-certified-certificates"),
    QStringLiteral("full-certificates"),
    QStringLiteral("not-validated-certificates"),
};

// The manager reads this file. init and cleanup remove it, so a test sees only the built-in
// filters unless it writes the file before its first instance() call.
QString configPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/libvemorarc");
}

// mkpath comes first because QFile::open does not create missing folders. Truncate drops what an
// earlier test wrote. A failing QVERIFY only returns from this helper, so the calling test carries
// on. The file closes when it leaves scope, so the text is on disk before the manager reads it.
void writeConfig(const QByteArray &text)
{
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    QFile file(configPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Keeps the vector's order, so comparing the result also checks the order in which filtersMatching
// returns the filters.
QStringList ids(const std::vector<std::shared_ptr<KeyFilter>> &filters)
{
    QStringList result;
    for (const auto &filter : filters) {
        result << filter->id();
    }
    return result;
}

// Reads FilterIdRole from column 0, row by row, giving the ids in model row order.
QStringList modelIds(const QAbstractItemModel *model)
{
    QStringList result;
    for (int row = 0; row < model->rowCount(); ++row) {
        result << model->index(row, 0).data(KeyFilterManager::FilterIdRole).toString();
    }
    return result;
}

// A dynamic_cast to a reference throws std::bad_cast if the filter is not a DefaultKeyFilter. It
// is only called on built-in or configured filters here.
DefaultKeyFilter::TriState openPGPCriterion(const std::shared_ptr<KeyFilter> &filter)
{
    return dynamic_cast<DefaultKeyFilter &>(*filter).isOpenPGP();
}

} // namespace

class KeyFilterManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void builtInFilters();
    void builtInsOverFixtureKeys_data();
    void builtInsOverFixtureKeys();
    void configuredOrder();
    void protocolRestriction();
    void appearance();
    void modelIndexes();

private:
    // Holds the small icon theme for the whole run. QTemporaryDir deletes the folder when the test
    // object is destroyed.
    QTemporaryDir m_themes;
};

void KeyFilterManagerTest::initTestCase()
{
    // A tiny icon theme, so that icon names can be compared.
    QVERIFY(Vemo::Test::useTestIconTheme(m_themes.path(), {"security-high", "dialog-error"}));
}

// Removes any leftover config, so a manager created during the test starts from the built-in
// filters alone.
void KeyFilterManagerTest::init()
{
    QFile::remove(configPath());
}

void KeyFilterManagerTest::cleanup()
{
    // Deleting the singleton means the next instance() call builds a fresh manager, which reads
    // the config file again. That is why each test writes its config before it first calls
    // instance().
    delete KeyFilterManager::instance();
    QFile::remove(configPath());
}

void KeyFilterManagerTest::builtInFilters()
{
    // The capture is set up before the first instance() call, so it records the log lines the
    // manager writes while it loads for the first time.
    Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
    KeyFilterManager *manager = KeyFilterManager::instance();
    QCOMPARE(KeyFilterManager::instance(), manager);
    QVERIFY(capture.contains(QStringLiteral("KeyFilterManager:: reload final filter count is 7")));
    // The empty group list in the log follows from init having removed the config file.
    QVERIFY(capture.contains(QStringLiteral("loadKeyFilterConfigGroups result: std::vector()")));

    QAbstractItemModel *model = manager->model();
    // For as long as it lives, the tester checks the model's consistency and reports any failure
    // through QtTest.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(modelIds(model), builtInIds);

    const QModelIndex first = model->index(0, 0);
    QCOMPARE(first.data(Qt::DisplayRole).toString(), QStringLiteral("My Own"));
    QCOMPARE(first.data(Qt::EditRole).toString(), QStringLiteral("My Own"));
    QCOMPARE(first.data(Qt::ToolTipRole).toString(), QStringLiteral("My own certificates (except disabled ones)"));
    // The decoration is an icon name held as a QString, not a QIcon.
    QCOMPARE(first.data(Qt::DecorationRole).metaType(), QMetaType::fromType<QString>());
    QCOMPARE(first.data(KeyFilterManager::FilterMatchContextsRole).value<KeyFilter::MatchContexts>(),
        KeyFilter::MatchContexts(KeyFilter::Filtering));
    QCOMPARE(first.data(KeyFilterManager::FilterRole).value<std::shared_ptr<KeyFilter>>(),
        manager->keyFilterByID(QStringLiteral("my-certificates")));
    // A role the model does not handle yields an invalid QVariant.
    QVERIFY(!first.data(Qt::UserRole + 10).isValid());
    // Both types must be findable by these exact names, so that code can look them up by name
    // alone.
    QCOMPARE(QMetaType::fromName("Vemo::KeyFilter::MatchContexts"), QMetaType::fromType<KeyFilter::MatchContexts>());
    QCOMPARE(
        QMetaType::fromName("std::shared_ptr<Vemo::KeyFilter>"), QMetaType::fromType<std::shared_ptr<KeyFilter>>());

    // Given in builtInIds order and compared exactly. Row order does not follow these values:
    // all-certificates, in row 3, has the largest.
    const std::vector<unsigned int> specificities
        = {4294967293u, 4294967291u, 4294967289u, 4294967295u, 4294967288u, 4294967292u, 4294967290u};
    for (int row = 0; row < 7; ++row) {
        const auto &filter = manager->keyFilterByID(builtInIds[row]);
        QVERIFY(filter);
        QCOMPARE(filter->specificity(), specificities[row]);
        QVERIFY(!filter->fgColor().isValid());
        QVERIFY(filter->icon().isEmpty());
        QCOMPARE(dynamic_cast<DefaultKeyFilter &>(*filter).disabled(), DefaultKeyFilter::NotSet);
    }
    // Look-up by id is case-sensitive, so a changed case finds nothing.
    QVERIFY(!manager->keyFilterByID(QStringLiteral("My-Certificates")));
}

// Each row names a fixture key role, the filter filterMatching should return first, and every
// filter filtersMatching should return, in model order. In each row the expected first match is
// also the first entry of the list.
void KeyFilterManagerTest::builtInsOverFixtureKeys_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("all");

    const QString my = builtInIds[0], trusted = builtInIds[1], other = builtInIds[2], all = builtInIds[3],
                  toCertify = builtInIds[4], fully = builtInIds[5], notValid = builtInIds[6];
    QTest::newRow("own key") << "own-ed25519" << my << QStringList {my, trusted, all, fully};
    QTest::newRow("fully valid public key") << "full" << trusted << QStringList {trusted, all, fully};
    QTest::newRow("unknown validity") << "other-1" << other << QStringList {other, all, toCertify, notValid};
    QTest::newRow("marginal validity") << "marginal" << other << QStringList {other, all, toCertify, notValid};
    // The disabled key matches no built-in filter, so the expected first id is an empty string and
    // the list is empty.
    QTest::newRow("disabled key") << "disabled" << QString() << QStringList();
    QTest::newRow("own certificate") << "x509-own" << my << QStringList {my, trusted, all, fully};
    QTest::newRow("fully valid certificate") << "x509-leaf" << trusted << QStringList {trusted, all, fully};
}

void KeyFilterManagerTest::builtInsOverFixtureKeys()
{
    QFETCH(QString, role);
    QFETCH(QString, first);
    QFETCH(QStringList, all);
    const GpgME::Key key = Vemo::Test::fixtureKey(role);
    QVERIFY(!key.isNull());
    const KeyFilterManager *manager = KeyFilterManager::instance();
    const auto &match = manager->filterMatching(key, KeyFilter::Filtering);
    // A null match becomes an empty string, so the disabled-key row can be compared too.
    QCOMPARE(match ? match->id() : QString(), first);
    QCOMPARE(ids(manager->filtersMatching(key, KeyFilter::Filtering)), all);
    // None of the built-in filters matches these keys in the Appearance context.
    QVERIFY(!manager->filterMatching(key, KeyFilter::Appearance));
    QVERIFY(manager->filtersMatching(key, KeyFilter::Appearance).empty());
}

void KeyFilterManagerTest::configuredOrder()
{
    // The groups are #2, #10, #7, #3, #02, #99999999999, #x and [Other Group]. Only four load: #3
    // (is-de-vs), #x, [Other Group] and the duplicate #02 are all absent from both the log and the
    // model.
    writeConfig("[Key Filter #2]\nid=two\nis-expired=false\n"
                "[Key Filter #10]\nid=ten\nis-expired=false\nis-revoked=false\nis-disabled=false\n"
                "[Key Filter #7]\nid=seven\nis-expired=false\n"
                "[Key Filter #3]\nid=devs\nis-de-vs=false\n"
                "[Key Filter #02]\nid=two-again\nspecificity=50\n"
                "[Key Filter #99999999999]\nid=overflow\nis-expired=false\n"
                "[Key Filter #x]\nid=not-a-number\n"
                "[Other Group]\nid=other\n");
    Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
    const KeyFilterManager *manager = KeyFilterManager::instance();
    // #02 shares the number 2 with the group met first; an overflowing number counts as 0.
    const QStringList configured
        = {QStringLiteral("ten"), QStringLiteral("overflow"), QStringLiteral("two"), QStringLiteral("seven")};
    QCOMPARE(modelIds(manager->model()), builtInIds + configured);
    QVERIFY(capture.contains(
        QStringLiteral("loadKeyFilterConfigGroups result: std::vector(\"Key Filter #10\", \"Key Filter #99999999999\", "
                       "\"Key Filter #2\", \"Key Filter #7\")")));

    // Called directly with UnknownProtocol, it returns the same four groups the log reported.
    const auto groups = KeyFilterManager::loadKeyFilterConfigGroups(GpgME::UnknownProtocol);
    QCOMPARE(groups.size(), 4u);
}

void KeyFilterManagerTest::protocolRestriction()
{
    writeConfig("[Key Filter #1]\nid=pgp-only\nis-openpgp-key=true\n"
                "[Key Filter #2]\nid=smime-only\nis-openpgp-key=false\n"
                "[Key Filter #3]\nid=any-protocol\n");
    KeyFilterManager *manager = KeyFilterManager::instance();
    // The spy is attached before any restriction is set, so it counts every emission.
    QSignalSpy spy(manager, &KeyFilterManager::alwaysFilterByProtocolChanged);
    QCOMPARE(manager->protocol(), GpgME::UnknownProtocol);

    // Under CMS, not-certified-certificates and pgp-only (is-openpgp-key=true) are dropped, while
    // smime-only and any-protocol stay.
    manager->alwaysFilterByProtocol(GpgME::CMS);
    QStringList expected = builtInIds;
    expected.removeAll(QStringLiteral("not-certified-certificates"));
    QCOMPARE(modelIds(manager->model()),
        expected + QStringList({QStringLiteral("smime-only"), QStringLiteral("any-protocol")}));
    // Every filter that remains under CMS has its OpenPGP criterion at NotSet.
    for (const QString &id : modelIds(manager->model())) {
        QCOMPARE(openPGPCriterion(manager->keyFilterByID(id)), DefaultKeyFilter::NotSet);
    }
    // Repeating the current protocol emits nothing, so the count stays at 1.
    manager->alwaysFilterByProtocol(GpgME::CMS);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<GpgME::Protocol>(), GpgME::CMS);
    QCOMPARE(manager->protocol(), GpgME::CMS);

    // Under OpenPGP all seven built-ins stay and smime-only is dropped. Filters with no protocol
    // criterion of their own then carry Set.
    manager->alwaysFilterByProtocol(GpgME::OpenPGP);
    QCOMPARE(modelIds(manager->model()),
        builtInIds + QStringList({QStringLiteral("pgp-only"), QStringLiteral("any-protocol")}));
    QCOMPARE(openPGPCriterion(manager->keyFilterByID(QStringLiteral("any-protocol"))), DefaultKeyFilter::Set);
    QCOMPARE(openPGPCriterion(manager->keyFilterByID(QStringLiteral("all-certificates"))), DefaultKeyFilter::Set);

    manager->alwaysFilterByProtocol(GpgME::UnknownProtocol);
    // Three distinct changes give three emissions.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(modelIds(manager->model()),
        builtInIds
            + QStringList({QStringLiteral("pgp-only"), QStringLiteral("smime-only"), QStringLiteral("any-protocol")}));
    // Lifting the restriction returns all-certificates to DoesNotMatter.
    // not-certified-certificates keeps Set, its own criterion, which is why CMS dropped it.
    QCOMPARE(
        openPGPCriterion(manager->keyFilterByID(QStringLiteral("all-certificates"))), DefaultKeyFilter::DoesNotMatter);
    QCOMPARE(
        openPGPCriterion(manager->keyFilterByID(QStringLiteral("not-certified-certificates"))), DefaultKeyFilter::Set);
}

void KeyFilterManagerTest::appearance()
{
    // The test key is not revoked, so revoked-only does not apply, and filtering-only lends
    // nothing because its context is Filtering. fg-bold and fg-bg-font have no criteria, so both
    // apply. Their attributes combine, and where both set a foreground, fg-bold's red is the one
    // expected.
    writeConfig(
        "[Key Filter #1]\nid=revoked-only\nis-revoked=true\nicon=dialog-error\nforeground-color=1,1,1\n"
        "match-contexts=appearance\nfont-italic=true\n"
        "[Key Filter #2]\nid=fg-bold\nforeground-color=255,0,0\nfont-bold=true\nmatch-contexts=appearance\n"
        "[Key Filter #3]\nid=fg-bg-font\nforeground-color=0,0,255\nbackground-color=0,255,0\nfont=Serif\n"
        "icon=security-high\nmatch-contexts=appearance\n"
        "[Key Filter #4]\nid=filtering-only\nbackground-color=9,9,9\nfont-strikeout=true\nmatch-contexts=filtering\n");
    // The inner block scopes b, key and manager, so that the second half can declare new ones
    // after the manager is deleted.
    KeyArena arena;
    {
        auto b = arena.key();
        b.protocol(GpgME::OpenPGP).fingerprint("AAAA00000000000000000000AAAA0000000000A1");
        b.subkey().fingerprint("AAAA00000000000000000000AAAA0000000000A1").capabilities("sc");
        b.userID("A <a@example.org>").validity(GpgME::UserID::Full);
        const GpgME::Key key = b.key();

        const KeyFilterManager *manager = KeyFilterManager::instance();
        QCOMPARE(manager->fgColor(key), QColor(255, 0, 0));
        QCOMPARE(manager->bgColor(key), QColor(0, 255, 0));
        // Look-ups by user ID give the same colours as look-ups by the key.
        QCOMPARE(manager->fgColor(key.userID(0)), QColor(255, 0, 0));
        QCOMPARE(manager->bgColor(key.userID(0)), QColor(0, 255, 0));
        QCOMPARE(manager->icon(key).name(), QStringLiteral("security-high"));

        // Worked case: base Sans 13. fg-bg-font turns the family into Serif and fg-bold adds bold,
        // while the point size stays 13. Italic and strikeout belong to filters that do not apply
        // here.
        const QFont base(QStringLiteral("Sans"), 13);
        const QFont font = manager->font(key, base);
        QCOMPARE(font.family(), QStringLiteral("Serif"));
        QCOMPARE(font.pointSize(), 13);
        QVERIFY(font.bold());
        QVERIFY(!font.italic());
        QVERIFY(!font.strikeOut());
    }
    // The next instance() call builds a manager that reads the config again, this time after the
    // file has been removed.
    delete KeyFilterManager::instance();

    // Without configured appearance filters there is nothing to lend.
    QFile::remove(configPath());
    KeyArena arena2;
    auto b = arena2.key();
    b.protocol(GpgME::OpenPGP).fingerprint("BBBB00000000000000000000BBBB0000000000B1");
    const GpgME::Key plain = b.key();
    const KeyFilterManager *manager = KeyFilterManager::instance();
    QVERIFY(!manager->fgColor(plain).isValid());
    QVERIFY(!manager->bgColor(plain).isValid());
    QVERIFY(manager->icon(plain).isNull());
    QFont base(QStringLiteral("Sans"));
    base.setPixelSize(15);
    // With nothing to lend, the base font comes back unchanged, pixel size included.
    QCOMPARE(manager->font(plain, base), base);
}

void KeyFilterManagerTest::modelIndexes()
{
    KeyFilterManager *manager = KeyFilterManager::instance();
    QAbstractItemModel *model = manager->model();
    // Row 2 is other-certificates, the third entry of builtInIds.
    const auto &filter = manager->fromModelIndex(model->index(2, 0));
    QVERIFY(filter);
    QCOMPARE(filter->id(), QStringLiteral("other-certificates"));
    QCOMPARE(manager->toModelIndex(filter), model->index(2, 0));

    QStringListModel otherModel(QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // An index from a different model, or an invalid index, yields a null filter.
    QVERIFY(!manager->fromModelIndex(otherModel.index(0, 0)));
    QVERIFY(!manager->fromModelIndex(QModelIndex()));
    // The seven built-in rows are 0 to 6, so row 7 is out of range.
    QVERIFY(!model->index(7, 0).isValid());
    QVERIFY(!manager->toModelIndex(std::shared_ptr<KeyFilter>()).isValid());

    // After a reload the old filter objects are no longer in the list.
    const std::shared_ptr<KeyFilter> kept = filter;
    // reload builds new filter objects. The kept shared_ptr keeps the old object alive and
    // readable, but no row refers to it any more.
    manager->reload();
    QVERIFY(!manager->toModelIndex(kept).isValid());
    QCOMPARE(kept->id(), QStringLiteral("other-certificates"));
}

// QTEST_MAIN creates the application and runs the private slots in declaration order: initTestCase
// once, and init and cleanup around each test function.
QTEST_MAIN(KeyFilterManagerTest)
#include "tst_keyfiltermanager.moc"
