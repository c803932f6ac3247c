/*
 * Tests the settings skeleton against a per-user file and a system-wide file of the same name.
 * Settings binds plain members to typed items of one group, and each item reads its stored value
 * into its member as soon as it is added. The tests cover range clamping, lookup by item name,
 * entries locked by the system file, save() writing only non-default values, and read() picking up
 * changes made through the shared config. init() deletes both files, so every test and data row
 * starts from defaults.
 */
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvconfigskeleton.h>
#include <Vemo/platform/tvsharedconfig.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {

// Per-user file, which the tests write for stored user values and read back to see what save()
// wrote.
QString userFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tst-skeletonrc");
}

// System-wide file, taken from the first directory in XDG_CONFIG_DIRS; the tests use it for values
// the user file may override or, with [$i], may not.
QString systemFile()
{
    return qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':')).first() + QStringLiteral("/tst-skeletonrc");
}

void writeFile(const QString &path, const QByteArray &text)
{
    // The parent directory may not exist in a fresh test location, so create it before opening the
    // file for writing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file compares like an
    // empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Shaped like the generated settings classes: members bound to items of one group.
class Settings : public TvConfigSkeleton
{
public:
    // Each add call both registers an item and loads its current value, so members hold file
    // values (or defaults) once the constructor returns.
    explicit Settings(const QString &name = QStringLiteral("tst-skeletonrc")) : TvConfigSkeleton(name)
    {
        // Items take the current group when they are created, so it must be set before any item is
        // added.
        setCurrentGroup(QStringLiteral("General"));
        // Default 30, clamped to -1..999: a stored 5000 loads as 999 and a stored -7 as -1.
        auto *item = new TvConfigSkeleton::ItemInt(currentGroup(), QStringLiteral("threshold"), threshold, 30);
        item->setMinValue(-1);
        item->setMaxValue(999);
        addItem(item, QStringLiteral("threshold"));
        // The member starts as true but the item's default is false; the tests see false, so
        // adding the item overwrites the member.
        addItemBool(QStringLiteral("WithPassphrase"), withPassphrase, false);
        addItemUInt(QStringLiteral("count"), count, 3u);
        // The lookup name and the key in the file differ here: findItem() uses the name, and the
        // file stores the key.
        addItemString(QStringLiteral("nameLabel"), label, QString(), QStringLiteral("NAME_label"));
        addItemStringList(
            QStringLiteral("requiredFields"), fields, QStringList(), QStringLiteral("OpenPGPAttributeOrder"));
    }

    int threshold = 0;
    bool withPassphrase = true;
    unsigned int count = 0;
    QString label;
    QStringList fields;
};

} // namespace

class TvConfigSkeletonTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Removing both files makes each test and each data row independent of what earlier ones
    // saved.
    void init()
    {
        QFile::remove(userFile());
        QFile::remove(systemFile());
    }

    void itemsReadTheirValueWhenAdded_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<unsigned int>("count");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("no file") << QByteArray() << 30 << 3u << QStringList();
        QTest::newRow("another group only") << QByteArray("[Other]\nthreshold=5\n") << 30 << 3u << QStringList();
        QTest::newRow("values") << QByteArray("[General]\nthreshold=7\ncount=9\nOpenPGPAttributeOrder=NAME!,EMAIL\n")
                                << 7 << 9u << QStringList {QStringLiteral("NAME!"), QStringLiteral("EMAIL")};
        QTest::newRow("sign carried over") << QByteArray("[General]\nthreshold=-1\n") << -1 << 3u << QStringList();
        QTest::newRow("clamped to the maximum")
            << QByteArray("[General]\nthreshold=5000\n") << 999 << 3u << QStringList();
        QTest::newRow("clamped to the minimum") << QByteArray("[General]\nthreshold=-7\n") << -1 << 3u << QStringList();
        // A value that is not a number falls back to the default (30), and a negative value for
        // the unsigned item falls back to 3.
        QTest::newRow("no number") << QByteArray("[General]\nthreshold=soon\ncount=-2\n") << 30 << 3u << QStringList();
    }
    void itemsReadTheirValueWhenAdded()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, threshold);
        QFETCH(unsigned int, count);
        QFETCH(QStringList, fields);
        // The "no file" row writes nothing, so the skeleton is tested with no file at all.
        if (!file.isEmpty())
            writeFile(userFile(), file);
        Settings settings;
        QCOMPARE(settings.currentGroup(), QStringLiteral("General"));
        QCOMPARE(settings.threshold, threshold);
        QCOMPARE(settings.count, count);
        QCOMPARE(settings.fields, fields);
        QCOMPARE(settings.withPassphrase, false);
    }

    void findItem()
    {
        Settings settings;
        auto *item = dynamic_cast<TvConfigSkeleton::ItemInt *>(settings.findItem(QStringLiteral("threshold")));
        QVERIFY(item);
        QCOMPARE(item->key(), QStringLiteral("threshold"));
        QCOMPARE(item->defaultValue(), 30);
        QCOMPARE(settings.findItem(QStringLiteral("nameLabel"))->key(), QStringLiteral("NAME_label"));
        // Only the name given to the add call finds an item, not the key it is stored under.
        QVERIFY(!settings.findItem(QStringLiteral("NAME_label")));
        // Setting through the item goes through the same clamping and writes into the bound
        // member: 4000 becomes 999.
        item->setProperty(QVariant(4000));
        QCOMPARE(settings.threshold, 999);
    }

    void lockedEntries()
    {
        // [$i] in the system file locks the entry, so the user file's false is ignored.
        writeFile(systemFile(), "[General]\nWithPassphrase[$i]=true\n");
        writeFile(userFile(), "[General]\nWithPassphrase=false\n");
        Settings settings;
        QVERIFY(settings.isImmutable(QStringLiteral("WithPassphrase")));
        QCOMPARE(settings.withPassphrase, true);
        QVERIFY(!settings.isImmutable(QStringLiteral("threshold")));
        QVERIFY(!settings.isImmutable(QStringLiteral("no such item")));
        settings.withPassphrase = false;
        // save() still reports success with a locked entry, but a fresh object reads the locked
        // true again.
        QVERIFY(settings.save());
        QCOMPARE(Settings().withPassphrase, true);
    }

    void saveReadAndDefaults()
    {
        {
            Settings settings;
            settings.threshold = 5;
            settings.label = QStringLiteral("Full name");
            QVERIFY(settings.save());
        }
        // Only values that differ from their defaults are written, and the label is stored under
        // its key, not its name.
        QCOMPARE(readFile(userFile()), QByteArray("[General]\nthreshold=5\nNAME_label=Full name\n"));
        Settings settings;
        QCOMPARE(settings.threshold, 5);
        settings.setDefaults();
        QCOMPARE(settings.threshold, 30);
        QCOMPARE(settings.label, QString());
        QVERIFY(settings.save());
        QCOMPARE(readFile(userFile()), QByteArray("[General]\n")); // defaults are not stored

        // Another part of the application writes the group; the next object sees it, read() too.
        TvSharedConfig::openConfig(QStringLiteral("tst-skeletonrc"))
            ->group(QStringLiteral("General"))
            .writeEntry("threshold", 12);
        // A new object loads at construction and sees 12; the older object keeps 30 until read()
        // reloads it.
        QCOMPARE(Settings().threshold, 12);
        QCOMPARE(settings.threshold, 30);
        settings.read();
        QCOMPARE(settings.threshold, 12);
    }

    // Saving the default over a different system-wide value must keep the user's choice.
    void defaultOverSystemValueIsWritten()
    {
        writeFile(systemFile(), "[General]\nthreshold=50\n");
        {
            Settings settings;
            QCOMPARE(settings.threshold, 50);
            settings.threshold = 30;
            QVERIFY(settings.save());
        }
        // The default is written to the user file because it differs from the system value;
        // otherwise the system's 50 would come back.
        QCOMPARE(Settings().threshold, 30);
    }

    void emptyNameIsTheApplicationFile()
    {
        QCoreApplication::setApplicationName(QStringLiteral("skeletonapp"));
        TvConfigSkeleton skeleton;
        // With no name given, the file is the application name followed by "rc", and it is the
        // same shared object that openConfig() returns with no arguments.
        QCOMPARE(skeleton.config()->name(), QStringLiteral("skeletonapprc"));
        QCOMPARE(skeleton.sharedConfig(), TvSharedConfig::openConfig());
    }
};

QTEST_GUILESS_MAIN(TvConfigSkeletonTest)
#include "tst_tvconfigskeleton.moc"
