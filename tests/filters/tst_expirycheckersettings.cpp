/*
 * Checks the threshold settings of the expiry checker and the config skeleton that reads them from
 * a vemo-expirycheckerrc file in the generic config location. Each test starts with no such file,
 * so a new ExpiryCheckerConfig sees only its defaults of 30, 14, 14 and 14 days, in the order own
 * key, other key, root and intermediate certificate. Values read from the [General] group or set
 * through an item are held between -1 and 999 and show up in settings(), which returns a separate
 * ExpiryCheckerSettings value. The settings type itself is tested for copying, assignment and
 * moves.
 */
#include <Vemo/filters/expirycheckersettings.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <utility>

using namespace std::chrono_literals;
using Vemo::ExpiryCheckerConfig;
using Vemo::ExpiryCheckerSettings;

namespace {

QString configFilePath()
{
    // This is the path of the file ExpiryCheckerConfig reads. writeConfigFile, init and
    // savedValuesReadBack all use this one path.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/vemo-expirycheckerrc");
}

bool writeConfigFile(const QByteArray &content)
{
    // Creates the folder first, because opening the file for writing fails while its folder does
    // not exist.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    QFile f(configFilePath());
    // Succeeds only when the file opened and every byte was written. Truncate drops any earlier
    // content.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

QList<qint64> thresholds(const ExpiryCheckerSettings &s)
{
    // Gives the four thresholds as day counts in constructor order (own, other, root, chain), so
    // whole settings compare in one QCOMPARE.
    return {s.ownKeyThreshold().count(), s.otherKeyThreshold().count(), s.rootCertThreshold().count(),
        s.chainCertThreshold().count()};
}

} // namespace

class ExpiryCheckerSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void readFromFile_data();
    void readFromFile();
    void items();
    void savedValuesReadBack();
    void settingsAreASnapshot();

    void copiesAreIndependent();
    void movedFromObjectsStaySafe();
};

void ExpiryCheckerSettingsTest::init()
{
    // Runs before each test function and each data row, so every one starts with no config file
    // and thus with the defaults.
    QFile::remove(configFilePath());
}

void ExpiryCheckerSettingsTest::readFromFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<qint64>>("expected");

    const QList<qint64> defaults {30, 14, 14, 14};
    QTest::newRow("no file") << QByteArray() << defaults;
    // Keys outside the [General] group are not read, so the defaults stay.
    QTest::newRow("no group General") << QByteArray("[Other]\nownKeyThresholdInDays=3\n") << defaults;
    QTest::newRow("all four") << QByteArray("[General]\nownKeyThresholdInDays=1\notherKeyThresholdInDays=2\n"
                                            "rootCertificateThresholdInDays=3\n"
                                            "intermediateCertificateThresholdInDays=4\n")
                              << QList<qint64> {1, 2, 3, 4};
    QTest::newRow("minus one keeps its sign")
        << QByteArray("[General]\nownKeyThresholdInDays=-1\nintermediateCertificateThresholdInDays=-1\n")
        << QList<qint64> {-1, 14, 14, -1};
    QTest::newRow("zero and the maximum")
        << QByteArray("[General]\notherKeyThresholdInDays=0\nrootCertificateThresholdInDays=999\n")
        << QList<qint64> {30, 0, 999, 14};
    // 1000 is held down to 999 and -2 up to -1. The root and intermediate keys are absent and keep
    // 14.
    QTest::newRow("beyond the bounds stays within them")
        << QByteArray("[General]\nownKeyThresholdInDays=1000\notherKeyThresholdInDays=-2\n")
        << QList<qint64> {999, -1, 14, 14};
}

void ExpiryCheckerSettingsTest::readFromFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<qint64>, expected);

    // The no-file row writes nothing, so the config finds no file.
    if (!content.isEmpty()) {
        QVERIFY(writeConfigFile(content));
    }
    const ExpiryCheckerConfig config;
    QCOMPARE(thresholds(config.settings()), expected);
    // The items hold the same bounded values as settings(). This checks the first and the fourth.
    QCOMPARE(config.ownKeyThresholdInDaysItem()->value(), int(expected.at(0)));
    QCOMPARE(config.intermediateCertificateThresholdInDaysItem()->value(), int(expected.at(3)));
}

void ExpiryCheckerSettingsTest::items()
{
    ExpiryCheckerConfig config;
    QCOMPARE(config.defaultOwnKeyThresholdInDaysValue_helper(), 30);
    QCOMPARE(config.defaultOtherKeyThresholdInDaysValue_helper(), 14);
    QCOMPARE(config.defaultRootCertificateThresholdInDaysValue_helper(), 14);
    QCOMPARE(config.defaultIntermediateCertificateThresholdInDaysValue_helper(), 14);

    const QList<TvConfigSkeleton::ItemInt *> items {config.ownKeyThresholdInDaysItem(),
        config.otherKeyThresholdInDaysItem(), config.rootCertificateThresholdInDaysItem(),
        config.intermediateCertificateThresholdInDaysItem()};
    const QStringList keys {QStringLiteral("ownKeyThresholdInDays"), QStringLiteral("otherKeyThresholdInDays"),
        QStringLiteral("rootCertificateThresholdInDays"), QStringLiteral("intermediateCertificateThresholdInDays")};
    const QList<int> defaults {30, 14, 14, 14};
    // The four items come in this fixed order and are matched index by index below.
    QCOMPARE(config.items().size(), 4);
    for (int i = 0; i < 4; ++i) {
        TvConfigSkeleton::ItemInt *item = items.at(i);
        QVERIFY(item);
        QCOMPARE(config.items().at(i), item);
        QCOMPARE(item->key(), keys.at(i));
        QCOMPARE(item->name(), keys.at(i));
        QCOMPARE(item->group(), QStringLiteral("General"));
        QCOMPARE(item->defaultValue(), defaults.at(i));
        // A bound widget writes through the item; the bounds hold for it too.
        item->setProperty(5000);
        QCOMPARE(item->value(), 999);
        item->setProperty(-7);
        QCOMPARE(item->value(), -1);
    }
    // After the loop each item holds -1 from its last setProperty. settings() follows the items'
    // current values.
    QCOMPARE(thresholds(config.settings()), (QList<qint64> {-1, -1, -1, -1}));
}

void ExpiryCheckerSettingsTest::savedValuesReadBack()
{
    {
        // The inner scope ends this config before the file is read back.
        ExpiryCheckerConfig config;
        config.ownKeyThresholdInDaysItem()->setProperty(7);
        config.rootCertificateThresholdInDaysItem()->setProperty(-1);
        QVERIFY(config.save());
    }
    QFile f(configFilePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    QVERIFY2(content.contains("[General]"), content.constData());
    // Only checks that the changed key was written under [General]. The file's exact layout is not
    // checked.
    QVERIFY2(content.contains("ownKeyThresholdInDays=7"), content.constData());

    const ExpiryCheckerConfig again;
    // A fresh config reads back the saved 7 and -1. The untouched thresholds come back as 14.
    QCOMPARE(thresholds(again.settings()), (QList<qint64> {7, 14, -1, 14}));
}

void ExpiryCheckerSettingsTest::settingsAreASnapshot()
{
    ExpiryCheckerConfig config;
    // settings() returns a value. Changing the item afterwards leaves this copy at 14, while a new
    // call sees 3.
    const ExpiryCheckerSettings before = config.settings();
    config.otherKeyThresholdInDaysItem()->setProperty(3);
    QCOMPARE(before.otherKeyThreshold(), std::chrono::days(14));
    QCOMPARE(config.settings().otherKeyThreshold(), std::chrono::days(3));
}

void ExpiryCheckerSettingsTest::copiesAreIndependent()
{
    ExpiryCheckerSettings original(
        std::chrono::days(1), std::chrono::days(2), std::chrono::days(3), std::chrono::days(4));
    // The copy and the original hold separate values. This is checked by changing two thresholds
    // on the copy, and two others on an assigned object below.
    ExpiryCheckerSettings copy(original);
    copy.setOwnKeyThreshold(std::chrono::days(10));
    copy.setChainCertThreshold(std::chrono::days(-1));
    QCOMPARE(thresholds(original), (QList<qint64> {1, 2, 3, 4}));
    QCOMPARE(thresholds(copy), (QList<qint64> {10, 2, 3, -1}));

    ExpiryCheckerSettings assigned(
        std::chrono::days(0), std::chrono::days(0), std::chrono::days(0), std::chrono::days(0));
    assigned = original;
    assigned.setOtherKeyThreshold(std::chrono::days(20));
    assigned.setRootCertThreshold(std::chrono::days(30));
    QCOMPARE(thresholds(original), (QList<qint64> {1, 2, 3, 4}));
    QCOMPARE(thresholds(assigned), (QList<qint64> {1, 20, 30, 4}));
}

void ExpiryCheckerSettingsTest::movedFromObjectsStaySafe()
{
    ExpiryCheckerSettings source(
        std::chrono::days(1), std::chrono::days(2), std::chrono::days(3), std::chrono::days(4));
    ExpiryCheckerSettings target(std::move(source));
    QCOMPARE(thresholds(target), (QList<qint64> {1, 2, 3, 4}));

    // Reading, copying from and assigning to a moved-from object: the library's defaults.
    QCOMPARE(thresholds(source), (QList<qint64> {30, 14, 14, 14}));
    const ExpiryCheckerSettings copyOfEmpty(source);
    QCOMPARE(thresholds(copyOfEmpty), (QList<qint64> {30, 14, 14, 14}));
    // A setter on a moved-from object works and changes only its one threshold.
    source.setOwnKeyThreshold(std::chrono::days(5));
    QCOMPARE(thresholds(source), (QList<qint64> {5, 14, 14, 14}));

    ExpiryCheckerSettings other(std::chrono::days(9), std::chrono::days(9), std::chrono::days(9), std::chrono::days(9));
    other = std::move(target);
    QCOMPARE(thresholds(other), (QList<qint64> {1, 2, 3, 4}));
    target = other;
    QCOMPARE(thresholds(target), (QList<qint64> {1, 2, 3, 4}));

    ExpiryCheckerSettings emptied(std::move(other));
    target = other; // copy-assign from a moved-from object
    // Copy-assigning from the moved-from other gives the defaults and overwrites the 1, 2, 3, 4
    // that target held.
    QCOMPARE(thresholds(target), (QList<qint64> {30, 14, 14, 14}));
    auto &self = emptied;
    // Self-move-assignment must keep the values: emptied still reads 1, 2, 3, 4 after it.
    emptied = std::move(self);
    QCOMPARE(thresholds(emptied), (QList<qint64> {1, 2, 3, 4}));
}

QTEST_GUILESS_MAIN(ExpiryCheckerSettingsTest)
#include "tst_expirycheckersettings.moc"
