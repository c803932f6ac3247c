/*
 * Tests TvConfig, TvConfigGroup and TvSharedConfig against real files in a temporary XDG tree.
 * They cover round trips of hostile text, lists and typed values, parsing of hand-written files,
 * byte-preserving rewrites, the system-and-user cascade with [$i] locks, one shared object per
 * name, merging syncs, and failures that must leave the old file intact. Most tests write a file
 * with writeFile and open a configuration on it inside a block, whose destructor writes the
 * changes back. They then reopen a fresh object or read the raw bytes with readFile to check both
 * the parsed values and the exact layout. initTestCase stops the run unless the user directory
 * lies under VEMO_TEST_TMP, and cleanup resets the default locale that localizedKeys changes.
 */
#include "support/logcapture.h"
#include <Vemo/platform/tvconfig.h>
#include <Vemo/platform/tvconfig_p.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvsharedconfig.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include <climits>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using Vemo::Test::LogCapture;
using namespace Qt::StringLiterals;

namespace {

// The logging category of the configuration code. LogCapture counts its messages in the tests that
// expect warnings.
const QString categoryName = QStringLiteral("org.travo.nimbe.tvf6.config");

QString userDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Uses the first entry of XDG_CONFIG_DIRS as the system-wide layer of the cascade. initTestCase
// checks that this entry is not empty.
QString systemDir()
{
    return qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':')).first();
}

// Creates any missing parent folders first. A failed QVERIFY2 here returns only from the helper,
// though the test is still marked as failed.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(text);
}

// Returns an empty array when the file cannot be opened, so a comparison with expected bytes then
// fails instead of crashing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

} // namespace

class TvConfigTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(!userDir().isEmpty());
        QVERIFY(!systemDir().isEmpty());
        // This guard stops the suite before any test writes outside the temporary tree set up for
        // it.
        QVERIFY2(userDir().startsWith(qEnvironmentVariable("VEMO_TEST_TMP")), "tests must not touch real files");
    }

    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Whatever a value, key or group name holds, it reads back as written and injects nothing.
    void roundTripHostileText_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QString g = QStringLiteral("Group");
        const QString k = QStringLiteral("key");
        QTest::newRow("plain") << g << k << QStringLiteral("hello world");
        QTest::newRow("empty") << g << k << QString();
        // An unescaped newline here would start a new [Evil] group line in the file. The
        // group-list check below would catch that.
        QTest::newRow("newline injects a group") << g << k << QStringLiteral("x\n[Evil]\nk=v");
        QTest::newRow("carriage return") << g << k << QStringLiteral("a\rb\r\n");
        QTest::newRow("tab") << g << k << QStringLiteral("\tx\t");
        QTest::newRow("blanks at both ends") << g << k << QStringLiteral("  padded  ");
        QTest::newRow("only a blank") << g << k << QStringLiteral(" ");
        QTest::newRow("brackets and equals") << g << k << QStringLiteral("[x]=[$i]=y");
        QTest::newRow("hash") << g << k << QStringLiteral("# not a comment");
        QTest::newRow("backslashes") << g << k << QStringLiteral("\\ \\n \\\\ \\s \\e \\x41 \\");
        QTest::newRow("comma") << g << k << QStringLiteral("a,b\\,c");
        QTest::newRow("non-ASCII") << g << k << QStringLiteral("Grüße, Jörg 😀 ü");
        QTest::newRow("control characters") << g << k
                                            << QString::fromUtf8("a\x01\x1f\x7f"
                                                                 "b");
        // A NUL character must survive the round trip and must not end the value early.
        QTest::newRow("NUL") << g << k << QString(QChar(0)) + QStringLiteral("x");
        QTest::newRow("hostile key") << g << QStringLiteral("k[de][$i]=x\n[G]\n#") << QStringLiteral("v");
        QTest::newRow("key with blanks and hash") << g << QStringLiteral("# key ") << QStringLiteral("v");
        QTest::newRow("hostile group") << QStringLiteral("a]\n[b][$i]") << k << QStringLiteral("v");
        QTest::newRow("group with backslash") << QStringLiteral("Key Filter #1\\") << k << QStringLiteral("v");
        QTest::newRow("non-ASCII group and key")
            << QStringLiteral("Größe") << QStringLiteral("Schlüssel") << QStringLiteral("Wert");
        // The U+FEFF rows check that this character at the start of a name is not dropped as a
        // byte order mark, and that it is kept anywhere inside.
        const QString bom(QChar(0xFEFF));
        QTest::newRow("leading U+FEFF in group, key and value") << bom + bom << bom + bom << bom + bom + bom;
        QTest::newRow("U+FEFF inside") << u"a"_s + bom << u"k"_s + bom << u"v"_s + bom;
    }
    void roundTripHostileText()
    {
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString path = userDir() + QStringLiteral("/hostile-rc");
        // The file is removed so that each row starts from nothing and the group and key lists
        // below contain only this row's data.
        QFile::remove(path);
        {
            TvConfig config(path);
            TvConfigGroup cg = config.group(group);
            cg.writeEntry(key, value);
            // The second entry shows whether the hostile value leaked into extra lines or
            // swallowed the entry that follows it.
            cg.writeEntry("after", QStringLiteral("kept"));
            QVERIFY(config.sync());
        }
        TvConfig fresh(path);
        // Exactly one group must come back, so no text in the group, key or value injected a
        // header.
        QCOMPARE(fresh.groupList(), QStringList {group});
        const TvConfigGroup cg = fresh.group(group);
        QCOMPARE(cg.keyList(), (QStringList {key, QStringLiteral("after")}));
        QCOMPARE(cg.readEntry(key, QStringLiteral("default")), value);
        QCOMPARE(cg.readEntry("after", QString()), QStringLiteral("kept"));
        // A key or value containing "[$i]" must not lock the entry when the file is read back.
        QVERIFY(!cg.isEntryImmutable(key));
        const QByteArray file = readFile(path);
        // The file must have exactly three lines and no raw carriage return, so every special
        // character was escaped onto its own line.
        QVERIFY(!file.contains('\r'));
        QCOMPARE(file.count('\n'), 3); // header, two entries
    }

    void roundTripLists_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::newRow("empty list") << QStringList();
        // One empty element must be stored differently from an empty list. The read-back would
        // otherwise give the wrong size.
        QTest::newRow("one empty element") << QStringList {QString()};
        QTest::newRow("one element") << QStringList {QStringLiteral("AAAA")};
        QTest::newRow("two empty elements") << QStringList {QString(), QString()};
        QTest::newRow("trailing empty element") << QStringList {QStringLiteral("a"), QString()};
        QTest::newRow("commas inside") << QStringList {QStringLiteral("\\d{1,2}"), QStringLiteral(",")};
        QTest::newRow("blanks around") << QStringList {QStringLiteral(" x "), QStringLiteral("  ")};
        QTest::newRow("backslashes") << QStringList {
            QStringLiteral("\\"), QStringLiteral("\\,"), QStringLiteral("\\e")};
        QTest::newRow("newline") << QStringList {QStringLiteral("a\nb"), QStringLiteral("[G]")};
    }
    void roundTripLists()
    {
        QFETCH(QStringList, list);
        // The file is not removed between rows. Each row overwrites the same key, and the
        // configuration is written when it is destroyed at the end of the block.
        const QString path = userDir() + QStringLiteral("/lists-rc");
        {
            TvConfig config(path);
            config.group(QStringLiteral("G")).writeEntry("list", list);
        }
        TvConfig fresh(path);
        // The default is non-empty, so a missing or unreadable entry cannot pass for the
        // empty-list rows.
        QCOMPARE(fresh.group(QStringLiteral("G")).readEntry("list", QStringList {QStringLiteral("default")}), list);
    }

    void roundTripTypes()
    {
        const QString path = userDir() + QStringLiteral("/types-rc");
        QByteArray allBytes;
        // A byte array holding every value from 0 to 255 checks that binary data is escaped
        // losslessly.
        for (int i = 0; i < 256; ++i)
            allBytes += char(i);
        {
            TvConfig config(path);
            TvConfigGroup cg = config.group(QStringLiteral("Types"));
            cg.writeEntry("bool", true);
            cg.writeEntry("int", INT_MIN);
            cg.writeEntry("uint", UINT_MAX);
            cg.writeEntry("color", QColor(255, 0, 0));
            cg.writeEntry("colorAlpha", QColor(1, 2, 3, 4));
            // A negative width must round-trip, since -1 means an unset dimension in QSize.
            cg.writeEntry("size", QSize(-1, 600));
            cg.writeEntry("bytes", allBytes);
            cg.writeEntry("ints", QList<int> {2, -3, 0});
            cg.writeEntry("noInts", QList<int>());
            cg.writeEntry("bools", QList<bool> {true, false});
            cg.writeEntry("utf8", "Grüße");
        }
        TvConfig fresh(path);
        const TvConfigGroup cg = fresh.group(QStringLiteral("Types"));
        QCOMPARE(cg.readEntry("bool", false), true);
        QCOMPARE(cg.readEntry("int", 0), INT_MIN);
        QCOMPARE(cg.readEntry("uint", 0u), UINT_MAX);
        QCOMPARE(cg.readEntry("color", QColor()), QColor(255, 0, 0));
        QCOMPARE(cg.readEntry("colorAlpha", QColor()), QColor(1, 2, 3, 4));
        QCOMPARE(cg.readEntry("size", QSize()), QSize(-1, 600));
        QCOMPARE(cg.readEntry("bytes", QByteArray()), allBytes);
        QCOMPARE(cg.readEntry("ints", QList<int> {9}), (QList<int> {2, -3, 0}));
        // Reading with the non-empty default {9} must still give an empty list, which shows that
        // an empty list is stored as a value and not as a missing key.
        QCOMPARE(cg.readEntry("noInts", QList<int> {9}), QList<int>());
        QCOMPARE(cg.readEntry("bools", QList<bool>()), (QList<bool> {true, false}));
        QCOMPARE(cg.readEntry("utf8", QString()), QStringLiteral("Grüße"));
        const QByteArray file = readFile(path);
        // These checks pin the on-disk text format as well as the read-back values, so
        // hand-written files stay compatible.
        QVERIFY(file.contains("color=255,0,0\n"));
        QVERIFY(file.contains("ints=2,-3,0\n"));
        QVERIFY(file.contains("bool=true\n"));
    }

    // Hand-written files as administrators write them.
    void handWrittenValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("absent key gives the default") << QByteArray("other=1") << QVariant(7) << QVariant(7);
        // Blanks around the key and the value are trimmed before the number is parsed.
        QTest::newRow("int") << QByteArray("k = 42 ") << QVariant(7) << QVariant(42);
        QTest::newRow("int that is no number") << QByteArray("k=4x") << QVariant(7) << QVariant(7);
        // Integers are decimal only. A hex spelling counts as garbage, so the default comes back.
        QTest::newRow("int in hex is no number") << QByteArray("k=0x10") << QVariant(7) << QVariant(7);
        // A negative number cannot be read as unsigned and gives the default, not a wrapped large
        // value.
        QTest::newRow("negative unsigned") << QByteArray("k=-1") << QVariant(5u) << QVariant(5u);
        QTest::newRow("unsigned") << QByteArray("k=100") << QVariant(5u) << QVariant(100u);
        // Boolean words are matched without regard to case. A word that is not recognised gives
        // the default.
        QTest::newRow("bool yes") << QByteArray("k=Yes") << QVariant(false) << QVariant(true);
        QTest::newRow("bool off") << QByteArray("k=off") << QVariant(true) << QVariant(false);
        QTest::newRow("bool garbage") << QByteArray("k=maybe") << QVariant(true) << QVariant(true);
        QTest::newRow("colour triple") << QByteArray("k=255,0,0") << QVariant(QColor()) << QVariant(QColor(Qt::red));
        QTest::newRow("colour hex") << QByteArray("k=#00ff00") << QVariant(QColor()) << QVariant(QColor(Qt::green));
        // A colour component above 255 makes the whole colour invalid, so the default comes back.
        QTest::newRow("colour out of range") << QByteArray("k=300,0,0") << QVariant(QColor()) << QVariant(QColor());
        QTest::newRow("colour garbage") << QByteArray("k=reddish") << QVariant(QColor()) << QVariant(QColor());
        QTest::newRow("size") << QByteArray("k=800, 600") << QVariant(QSize(-1, -1)) << QVariant(QSize(800, 600));
        // A size needs two numbers. A single value gives the default.
        QTest::newRow("size garbage") << QByteArray("k=800") << QVariant(QSize(-1, -1)) << QVariant(QSize(-1, -1));
        QTest::newRow("string trimmed") << QByteArray("k =  a b  ") << QVariant(QString())
                                        << QVariant(QStringLiteral("a b"));
        // A backslash before a character with no escape meaning is kept as written, so regular
        // expressions survive hand editing.
        QTest::newRow("unknown escape kept")
            << QByteArray("k=.*\\.sha256") << QVariant(QString()) << QVariant(QStringLiteral(".*\\.sha256"));
        // A backslash protects a comma from splitting, and each list element is trimmed: " y "
        // becomes "y".
        QTest::newRow("list with escaped comma")
            << QByteArray("k=x{1\\,2}, y ,z") << QVariant(QStringList())
            << QVariant(QStringList {QStringLiteral("x{1,2}"), QStringLiteral("y"), QStringLiteral("z")});
        // An empty value gives an empty list, not the default.
        QTest::newRow("empty list") << QByteArray("k=") << QVariant(QStringList {QStringLiteral("d")})
                                    << QVariant(QStringList());
        // One bad element rejects the whole integer list, and the default comes back instead of a
        // partial list.
        QTest::newRow("int list with garbage")
            << QByteArray("k=1,x,3") << QVariant::fromValue(QList<int> {9}) << QVariant::fromValue(QList<int> {9});
        QTest::newRow("bool list") << QByteArray("k=true,false,1") << QVariant::fromValue(QList<bool>())
                                   << QVariant::fromValue(QList<bool> {true, false, true});
    }
    void handWrittenValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(QVariant, defaultValue);
        QFETCH(QVariant, expected);
        const QString path = userDir() + QStringLiteral("/handwritten-rc");
        // The comment and blank line before the header check that they do not disturb parsing.
        writeFile(path, "# an administrator's file\n\n[G]\n" + line + "\n");
        TvConfig config(path);
        const TvConfigGroup cg = config.group(QStringLiteral("G"));
        QVariant actual;
        // Dispatches on the default's type so that the typed readEntry overload is the one being
        // tested, not a QVariant path.
        switch (defaultValue.typeId()) {
        case QMetaType::Int:
            actual = cg.readEntry("k", defaultValue.toInt());
            break;
        case QMetaType::UInt:
            actual = cg.readEntry("k", defaultValue.toUInt());
            break;
        case QMetaType::Bool:
            actual = cg.readEntry("k", defaultValue.toBool());
            break;
        case QMetaType::QColor:
            actual = cg.readEntry("k", defaultValue.value<QColor>());
            break;
        case QMetaType::QSize:
            actual = cg.readEntry("k", defaultValue.toSize());
            break;
        case QMetaType::QString:
            actual = cg.readEntry("k", defaultValue.toString());
            break;
        case QMetaType::QStringList:
            actual = cg.readEntry("k", defaultValue.toStringList());
            break;
        default:
            // The list types fall to this branch. The exact meta type decides between the integer
            // and the boolean list overload.
            if (defaultValue.canConvert<QList<int>>() && defaultValue.metaType() == QMetaType::fromType<QList<int>>())
                actual = QVariant::fromValue(cg.readEntry("k", defaultValue.value<QList<int>>()));
            else
                actual = QVariant::fromValue(cg.readEntry("k", defaultValue.value<QList<bool>>()));
        }
        QCOMPARE(actual, expected);
    }

    void parserKeepsGoingAfterBadLines()
    {
        const QString path = userDir() + QStringLiteral("/badlines-rc");
        // The file holds three bad lines: one without "=", one unclosed header, and one header
        // with trailing junk.
        writeFile(path, "[G]\nno equals sign\n[unclosed\nk=1\n[G2][junk]\nk=2\nk=3\n");
        LogCapture capture({categoryName});
        TvConfig config(path);
        // Each ignored line is reported once, so exactly three warnings are expected.
        QCOMPARE(capture.count(QStringLiteral("line ignored")), 3);
        // "[unclosed" and "[G2][junk]" start no group: their entries belong to G; a later key wins.
        QCOMPARE(config.groupList(), QStringList {QStringLiteral("G")});
        // Both later k lines stay in G because the bad headers open no group. The last value, 3,
        // wins.
        QCOMPARE(config.group(QStringLiteral("G")).readEntry("k", 0), 3);
    }

    // A leading byte order mark is skipped when parsing and written back unchanged when the file
    // is saved.
    void byteOrderMarkIsSkipped()
    {
        const QString path = userDir() + QStringLiteral("/bom-rc");
        writeFile(path, "\xEF\xBB\xBF[G]\nk=1\n");
        {
            TvConfig config(path);
            QCOMPARE(config.groupList(), QStringList {QStringLiteral("G")});
            config.group(QStringLiteral("G")).writeEntry("k", 2);
        }
        QCOMPARE(readFile(path), QByteArray("\xEF\xBB\xBF[G]\nk=2\n"));
    }

    // Entries of the nameless group go in front of the first header, but behind the byte order
    // mark; and a key that starts with U+FEFF on the first line is no byte order mark.
    void namelessGroupEntriesInFileWithByteOrderMark_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("after");
        const QString bomKey = QString(QChar(0xFEFF)) + u"k"_s;
        QTest::newRow("mark, then a header")
            << QByteArray("\xEF\xBB\xBF[G]\nk=1\n") << u"top"_s << QByteArray("\xEF\xBB\xBFtop=x\n[G]\nk=1\n");
        QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << u"top"_s << QByteArray("\xEF\xBB\xBFtop=x\n");
        // A key that itself starts with U+FEFF is written with escaped bytes, so a later read
        // cannot take it for a byte order mark and strip it.
        QTest::newRow("key with U+FEFF, mark and header") << QByteArray("\xEF\xBB\xBF[G]\nk=1\n") << bomKey
                                                          << QByteArray("\xEF\xBB\xBF\\xef\\xbb\\xbfk=x\n[G]\nk=1\n");
        QTest::newRow("key with U+FEFF, empty file") << QByteArray() << bomKey << QByteArray("\\xef\\xbb\\xbfk=x\n");
    }
    void namelessGroupEntriesInFileWithByteOrderMark()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QByteArray, after);
        const QString path = userDir() + QStringLiteral("/bom-nameless-rc");
        writeFile(path, before);
        {
            TvConfig config(path);
            config.group(QString()).writeEntry(key, QStringLiteral("x"));
        }
        QCOMPARE(readFile(path), after);
        TvConfig fresh(path);
        QCOMPARE(fresh.group(QString()).readEntry(key, QString()), QStringLiteral("x"));
        // Only the rows that had a header check that group G survived the insertion unchanged.
        if (before.contains("[G]"))
            QCOMPARE(fresh.group(QStringLiteral("G")).readEntry("k", 0), 1);
    }

    void localizedKeys()
    {
        const QString path = userDir() + QStringLiteral("/localized-rc");
        // id[de] is present to show that readEntryUntranslated returns the base value even when a
        // translation exists.
        writeFile(path, "[G]\nName=Checksums\nName[de]=Prüfsummen\nName[de_AT]=Prüfsummen (AT)\nid=sum\nid[de]=x\n");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TvConfig config(path);
        const TvConfigGroup cg = config.group(QStringLiteral("G"));
        // With a German locale for Germany and no [de_DE] entry, the lookup falls back to the
        // language-only [de] form.
        QCOMPARE(cg.readEntry("Name", QString()), QStringLiteral("Prüfsummen"));
        QCOMPARE(cg.readEntryUntranslated("Name"), QStringLiteral("Checksums"));
        QCOMPARE(cg.readEntryUntranslated("id"), QStringLiteral("sum"));
        // keyList lists each base key once, without its translated variants.
        QCOMPARE(cg.keyList(), (QStringList {QStringLiteral("Name"), QStringLiteral("id")}));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
        // The default locale is read again on each readEntry, so switching it makes the exact
        // [de_AT] entry win.
        QCOMPARE(cg.readEntry("Name", QString()), QStringLiteral("Prüfsummen (AT)"));
        QLocale::setDefault(QLocale::c());
        QCOMPARE(cg.readEntry("Name", QString()), QStringLiteral("Checksums"));
    }

    // A write changes its own line only: comments, other groups and entries stay byte for byte.
    void writesKeepUntouchedLines()
    {
        const QString path = userDir() + QStringLiteral("/keep-rc");
        const QByteArray before = "# managed by hand\nloose=1\n\n[A]\n# about a\na=1   \n\n[B]\nb = 2\n  # indented\n";
        writeFile(path, before);
        {
            TvConfig config(path);
            config.group(QStringLiteral("A")).writeEntry("a", 5);
            config.group(QStringLiteral("A")).writeEntry("new", QStringLiteral("x"));
            config.group(QStringLiteral("C")).writeEntry("c", true);
            config.group(QString()).writeEntry("top", 2);
        }
        // Only a=1 with its trailing blanks is replaced. new goes after the last entry of A,
        // before the blank line. top goes after loose, and group C is added at the end after a
        // blank line.
        QCOMPARE(readFile(path),
            QByteArray("# managed by hand\nloose=1\ntop=2\n\n[A]\n# about a\na=5\nnew=x\n\n[B]\nb = 2\n  # "
                       "indented\n\n[C]\nc=true\n"));
    }

    // "[]" opens a section of the nameless group; a new entry of that group goes after the last
    // one it already has, wherever that is, so the file keeps the order a reader saw.
    void namelessGroupSectionKeepsItsOrder()
    {
        const QString path = userDir() + QStringLiteral("/nameless-section-rc");
        writeFile(path, "[A]\na=1\n[]\nt=1\n");
        {
            TvConfig config(path);
            QCOMPARE(config.group(QString()).keyList(), QStringList {QStringLiteral("t")});
            config.group(QString()).writeEntry("u", 2);
            QCOMPARE(config.group(QString()).keyList(), (QStringList {QStringLiteral("t"), QStringLiteral("u")}));
        }
        // u goes right after t inside the [] section, not at the top of the file before [A].
        QCOMPARE(readFile(path), QByteArray("[A]\na=1\n[]\nt=1\nu=2\n"));
    }

    // A key spelt with a raw U+FEFF below the first line must keep it when the lines above it go.
    void rawByteOrderMarkKeyBecomesTheFirstLine()
    {
        const QString path = userDir() + QStringLiteral("/raw-mark-rc");
        // The second line starts with raw mark bytes that belong to the key name, because only a
        // mark on the first line is treated as a byte order mark.
        writeFile(path, "first=1\n\xEF\xBB\xBFk=2\n");
        const QString key = QString(QChar(0xFEFF)) + QStringLiteral("k");
        {
            TvConfig config(path);
            QCOMPARE(config.group(QString()).readEntry(key, 0), 2);
            config.group(QString()).deleteEntry("first");
        }
        // Once "first" is deleted, the key line becomes line one. A mark is written in front of
        // it, so the reader strips that mark instead of the key's own U+FEFF.
        QCOMPARE(readFile(path), QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFk=2\n"));
        TvConfig config(path);
        QCOMPARE(config.group(QString()).keyList(), QStringList {key});
        QCOMPARE(config.group(QString()).readEntry(key, 0), 2);
    }

    // Lines of a file written with "\r\n" keep their ends when other entries change, and a value
    // that ends in a raw "\r" before the line end keeps it.
    void carriageReturnsSurviveAWrite()
    {
        const QString path = userDir() + QStringLiteral("/crlf-rc");
        // raw's value ends with a carriage return that sits before the "\r\n" line end.
        writeFile(path, "[G]\r\nk=1\r\nraw=x\r\r\n");
        {
            TvConfig config(path);
            const TvConfigGroup cg = config.group(QStringLiteral("G"));
            QCOMPARE(cg.readEntry("k", 0), 1);
            QCOMPARE(cg.readEntry("raw", QString()), QStringLiteral("x\r"));
            config.group(QStringLiteral("G")).writeEntry("new", 2);
        }
        // Lines that were not touched keep their "\r\n" endings and the raw "\r" of raw. The new
        // entry is written with a plain "\n".
        QCOMPARE(readFile(path), QByteArray("[G]\r\nk=1\r\nraw=x\r\r\nnew=2\n"));
        TvConfig config(path);
        QCOMPARE(config.group(QStringLiteral("G")).readEntry("raw", QString()), QStringLiteral("x\r"));
    }

    // A name or value that ends inside a UTF-8 sequence (a file cut short, or written in another
    // encoding) reads as a replacement character; it must not vanish, or its entries would move to
    // the nameless group and a write would land in the wrong place.
    void truncatedUtf8AtTheEndOfANameOrValue()
    {
        const QString path = userDir() + QStringLiteral("/truncated-rc");
        // A lone lead byte ends the group name, the value of k and the name of the last key.
        writeFile(path, "top=1\n[\xE2]\nk=\xE2\n\xE2=2\n");
        const QString cut(QChar::ReplacementCharacter);
        {
            TvConfig config(path);
            QCOMPARE(config.groupList(), QStringList {cut});
            const TvConfigGroup cg = config.group(cut);
            QCOMPARE(cg.readEntry("k", QString()), cut);
            QCOMPARE(cg.readEntry(cut, 0), 2);
            // k must belong to the group named by the replacement character, not to the nameless
            // group.
            QVERIFY(!config.group(QString()).hasKey(QStringLiteral("k")));
            config.group(cut).writeEntry("new", 3);
        }
        // Only the new entry is added. The truncated bytes themselves are not rewritten as
        // replacement characters.
        QCOMPARE(readFile(path), QByteArray("top=1\n[\xE2]\nk=\xE2\n\xE2=2\nnew=3\n"));
    }

    void deleteEntryAndGroup()
    {
        // The system file provides a fallback value for A/k.
        writeFile(systemDir() + QStringLiteral("/delete-rc"), "[A]\nk=system\n");
        writeFile(userDir() + QStringLiteral("/delete-rc"), "[A]\nk=user\nk[de]=benutzer\n# c\n[B]\nx=1\n[C]\ny=1\n");
        {
            // A bare name opens the cascade of the system and user files, not a single path.
            TvConfig config(QStringLiteral("delete-rc"));
            TvConfigGroup a = config.group(QStringLiteral("A"));
            QCOMPARE(a.readEntry("k", QString()), QStringLiteral("user"));
            // Deleting k also removes its translation k[de] from the user file, as the expected
            // bytes show.
            a.deleteEntry("k");
            QCOMPARE(a.readEntry("k", QString()), QStringLiteral("system")); // the system value shows through
            config.group(QStringLiteral("B")).deleteGroup();
            QCOMPARE(config.groupList(), (QStringList {QStringLiteral("A"), QStringLiteral("C")}));
        }
        // The user file loses k, k[de] and group B with its entry. The comment and the now-empty
        // header of A stay, and the system file is not written.
        QCOMPARE(readFile(userDir() + QStringLiteral("/delete-rc")), QByteArray("[A]\n# c\n[C]\ny=1\n"));
    }

    void cascadeAndLocks()
    {
        // A [$i] after a group header locks the whole group in the system file. A [$i] after a key
        // locks only that entry.
        writeFile(systemDir() + QStringLiteral("/cascade-rc"),
            "[Locked][$i]\na=1\n\n[Open]\nb=system\nc[$i]=system-locked\nd=system\n\n[SystemOnly]\ns=1\n");
        const QByteArray userText = "[UserOnly]\nu=1\n[Locked]\na=2\nx=3\n[Open]\nb=user\nc=user\n";
        writeFile(userDir() + QStringLiteral("/cascade-rc"), userText);

        TvSharedConfig::Ptr config = TvSharedConfig::openConfig(QStringLiteral("cascade-rc"));
        // The documented order: first appearance, system-wide files before the user's.
        QCOMPARE(config->groupList(),
            (QStringList {QStringLiteral("Locked"), QStringLiteral("Open"), QStringLiteral("SystemOnly"),
                QStringLiteral("UserOnly")}));
        TvConfigGroup locked = config->group(QStringLiteral("Locked"));
        QVERIFY(locked.isImmutable());
        QVERIFY(locked.isEntryImmutable("a"));
        // The lock hides the user file's a=2 and x=3, so the system value is read and x does not
        // exist.
        QCOMPARE(locked.readEntry("a", 0), 1);
        QCOMPARE(locked.keyList(), QStringList {QStringLiteral("a")});
        QVERIFY(!locked.hasKey("x"));

        TvConfigGroup open = config->group(QStringLiteral("Open"));
        QVERIFY(!open.isImmutable());
        QCOMPARE(open.readEntry("b", QString()), QStringLiteral("user"));
        // c is locked in the system file, so the user's c=user is ignored. b is not locked, so the
        // user's value wins.
        QCOMPARE(open.readEntry("c", QString()), QStringLiteral("system-locked"));
        QCOMPARE(open.readEntry("d", QString()), QStringLiteral("system"));
        QVERIFY(open.isEntryImmutable("c"));
        QVERIFY(!open.isEntryImmutable("b"));
        QVERIFY(open.hasKey("d"));

        {
            LogCapture capture({categoryName});
            open.writeEntry("c", QStringLiteral("changed"));
            locked.writeEntry("a", 9);
            locked.deleteGroup();
            open.deleteEntry("c");
            // Two writes, one group deletion and one entry deletion are all refused, and each
            // refusal logs one warning containing "locked".
            QCOMPARE(capture.count(QStringLiteral("locked")), 4);
        }
        QCOMPARE(open.readEntry("c", QString()), QStringLiteral("system-locked"));
        QCOMPARE(locked.readEntry("a", 0), 1);
        // Refused changes leave the configuration clean, so sync would have nothing to write.
        QVERIFY(!config->isDirty());

        open.writeEntry("b", QStringLiteral("new"));
        open.writeEntry("d", QStringLiteral("mine"));
        QVERIFY(config->sync());
        config.reset();
        // The system file still contains its three original "system" values, so sync wrote only
        // the user file.
        QCOMPARE(readFile(systemDir() + QStringLiteral("/cascade-rc")).count("system"), 3);
        TvConfig fresh(QStringLiteral("cascade-rc"));
        QCOMPARE(fresh.group(QStringLiteral("Open")).readEntry("b", QString()), QStringLiteral("new"));
        QCOMPARE(fresh.group(QStringLiteral("Open")).readEntry("d", QString()), QStringLiteral("mine"));
        // SimpleConfig reads the user file alone, so the user's a=2 appears and SystemOnly is
        // absent.
        TvConfig simple(QStringLiteral("cascade-rc"), TvConfig::SimpleConfig);
        QCOMPARE(simple.group(QStringLiteral("Locked")).readEntry("a", 0), 2);
        QVERIFY(!simple.groupList().contains(QStringLiteral("SystemOnly")));
    }

    void lockInUserFile()
    {
        // A [$i] mark is also honoured in the user's own file, for whole groups and for single
        // entries.
        writeFile(userDir() + QStringLiteral("/userlock-rc"), "[G][$i]\nk=1\n[H]\nk[$i]=2\nName=n\nName[de][$i]=x\n");
        TvConfig config(QStringLiteral("userlock-rc"));
        QVERIFY(config.group(QStringLiteral("G")).isImmutable());
        QVERIFY(!config.group(QStringLiteral("H")).isImmutable());
        QVERIFY(config.group(QStringLiteral("H")).isEntryImmutable("k"));
        // A locked translation locks the entry in every language.
        QVERIFY(config.group(QStringLiteral("H")).isEntryImmutable("Name"));
        // The refused write must log a warning containing "is locked". ignoreMessage makes an
        // unexpected or missing message fail the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is locked")));
        config.group(QStringLiteral("H")).writeEntry("k", 3);
        QCOMPARE(config.group(QStringLiteral("H")).readEntry("k", 0), 2);
    }

    void sharedObjectPerName()
    {
        const QString name = QStringLiteral("shared-rc");
        // Removing the file makes the existence check below prove that nothing was written while a
        // holder lived.
        QFile::remove(userDir() + QLatin1Char('/') + name);
        std::vector<TvConfigGroup> groups;
        {
            TvSharedConfig::Ptr a = TvSharedConfig::openConfig(name);
            TvSharedConfig::Ptr b = TvSharedConfig::openConfig(name);
            // Opening the same name twice gives the same object, so a write through one pointer
            // can be read through the other.
            QCOMPARE(a.get(), b.get());
            QVERIFY(a.get() != TvSharedConfig::openConfig(QStringLiteral("other-rc")).get());
            a->group(QStringLiteral("G")).writeEntry("k", QStringLiteral("v"));
            QCOMPARE(b->group(QStringLiteral("G")).readEntry("k", QString()), QStringLiteral("v"));
            groups.push_back(a->group(QStringLiteral("G")));
        }
        // The group handle keeps the configuration alive: nothing written yet.
        QVERIFY(!QFile::exists(userDir() + QLatin1Char('/') + name));
        // The surviving group handle still writes into the live shared object, which a new
        // openConfig call returns.
        groups.front().writeEntry("k2", 2);
        QCOMPARE(TvSharedConfig::openConfig(name)->group(QStringLiteral("G")).readEntry("k2", 0), 2);
        groups.clear(); // the last holder lets go: the changes are written
        QCOMPARE(readFile(userDir() + QLatin1Char('/') + name), QByteArray("[G]\nk=v\nk2=2\n"));
        // The file is changed behind the configuration's back. With no holder left, the next
        // openConfig reads it afresh and sees the new value.
        writeFile(userDir() + QLatin1Char('/') + name, "[G]\nk=changed\n");
        QCOMPARE(TvSharedConfig::openConfig(name)->group(QStringLiteral("G")).readEntry("k", QString()),
            QStringLiteral("changed"));
    }

    void nonPersistentWritesStayInMemory()
    {
        const QString path = userDir() + QStringLiteral("/volatile-rc");
        QFile::remove(path);
        TvConfig config(path);
        TvConfigGroup cg = config.group(QStringLiteral("G"));
        // Empty write flags make the change apply in memory only. It is readable, but it neither
        // dirties the configuration nor reaches the file.
        cg.writeEntry("k", 1, TvConfigBase::WriteConfigFlags());
        QCOMPARE(cg.readEntry("k", 0), 1);
        QVERIFY(!config.isDirty());
        QVERIFY(config.sync());
        QVERIFY(!QFile::exists(path));
    }

    // Two objects on one file: each sync keeps what the other wrote.
    void syncMergesWithChangesOnDisk()
    {
        const QString path = userDir() + QStringLiteral("/merge-rc");
        writeFile(path, "[G]\nold=1\n");
        TvConfig first(path);
        TvConfig second(path);
        first.group(QStringLiteral("G")).writeEntry("first", 1);
        second.group(QStringLiteral("G")).writeEntry("second", 2);
        second.group(QStringLiteral("G")).deleteEntry("old");
        QVERIFY(second.sync());
        QVERIFY(first.sync());
        // first's sync merges with the disk. It keeps second's new entry and the deletion of old,
        // and appends its own entry after them.
        QCOMPARE(readFile(path), QByteArray("[G]\nsecond=2\nfirst=1\n"));
        QCOMPARE(first.group(QStringLiteral("G")).readEntry("second", 0), 2);
    }

    void applicationAndStateFiles()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tvapp"));
        TvSharedConfig::Ptr app = TvSharedConfig::openConfig();
        // Without a name, openConfig uses the application name followed by "rc" in the user config
        // folder.
        QCOMPARE(app->name(), QStringLiteral("tvapprc"));
        QCOMPARE(app->filePath(), userDir() + QStringLiteral("/tvapprc"));
        TvSharedConfig::Ptr state = TvSharedConfig::openStateConfig();
        QCOMPARE(state->filePath(), qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/tvappstaterc"));
        state->group(QStringLiteral("Key Selection Dialog")).writeEntry("Dialog size", QSize(640, 480));
        QVERIFY(state->sync());
        QVERIFY(QFile::exists(qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/tvappstaterc")));
        // The state file is created readable and writable by its owner only.
        QCOMPARE(QFile::permissions(state->filePath()),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

        // In test mode the standard paths are redirected, and the state file then goes to a
        // "state" subfolder of the test config location.
        QStandardPaths::setTestModeEnabled(true);
        const QString testConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QCOMPARE(TvSharedConfig::openConfig(QStringLiteral("x-rc"))->filePath(), testConfig + QStringLiteral("/x-rc"));
        QCOMPARE(TvSharedConfig::openStateConfig()->filePath(), testConfig + QStringLiteral("/state/tvappstaterc"));
        QStandardPaths::setTestModeEnabled(false);
    }

    // A file that cannot be read gives the defaults and is never overwritten.
    void unreadableFileIsKept()
    {
        const QString path = userDir() + QStringLiteral("/unreadable-rc");
        QDir().mkpath(path); // a folder where the file should be: no open succeeds, also for root
        LogCapture capture({categoryName});
        {
            TvConfig config(path);
            // An unreadable path gives the defaults, and the write is accepted in memory.
            QCOMPARE(config.group(QStringLiteral("G")).readEntry("k", 7), 7);
            config.group(QStringLiteral("G")).writeEntry("k", 1);
            // sync must fail rather than replace the folder with a file.
            QVERIFY(!config.sync());
        }
        QVERIFY(capture.contains(QStringLiteral("cannot read")));
        QVERIFY(QFileInfo(path).isDir());
    }

    void failedWriteLeavesOldFile_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("read-only folder") << true;
        QTest::newRow("file size limit reached midway") << false;
    }
    void failedWriteLeavesOldFile()
    {
        QFETCH(bool, readOnlyFolder);
        // The test uses a folder whose permissions it can change without affecting the rest of the
        // temporary tree.
        const QString dir = qEnvironmentVariable("VEMO_TEST_TMP") + QStringLiteral("/ro");
        const QString path = dir + QStringLiteral("/failing-rc");
        // The folder is made writable first, so writeFile can lay down the old content whatever
        // state an earlier row left behind.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray old = "# precious\n[G]\nk=old\n";
        writeFile(path, old);

        TvConfig config(path);
        // A 4096-character value is larger than the 1024-byte file size limit used in the second
        // row.
        config.group(QStringLiteral("G")).writeEntry("k", QString(4096, QLatin1Char('x')));
        LogCapture capture({categoryName});
        bool synced = false;
        if (readOnlyFolder) {
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            // If the folder is still writable after its write bit is removed, the process ignores
            // permissions, so the row is skipped after the folder is restored.
            if (access(dir.toLocal8Bit().constData(), W_OK) == 0) {
                QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                QSKIP("running as root: a read-only folder is still writable");
            }
            synced = config.sync();
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            struct rlimit saved;
            getrlimit(RLIMIT_FSIZE, &saved);
            struct rlimit small = saved;
            small.rlim_cur = 1024;
            // Exceeding the file size limit raises SIGXFSZ, which ends the process by default.
            // Ignoring the signal turns it into a failed write that sync must report.
            auto previous = std::signal(SIGXFSZ, SIG_IGN);
            const bool limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
            synced = config.sync();
            // The limit and the signal handler are restored before any check, so a failing QVERIFY
            // cannot leave them in place for later tests.
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
            QVERIFY(limited);
        }
        QVERIFY(!synced);
        QVERIFY(capture.contains(QStringLiteral("cannot write")) || capture.contains(QStringLiteral("cannot create")));
        QCOMPARE(readFile(path), old);
        // Apart from the old file, no temporary file may remain in the folder after the failed
        // write.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("failing-rc")});
        // A failed sync keeps the pending change, so once the limits are lifted a retry writes the
        // full 4096-character value.
        QVERIFY(config.isDirty()); // the change is still there for a later attempt
        QVERIFY(config.sync());
        QCOMPARE(TvConfig(path).group(QStringLiteral("G")).readEntry("k", QString()).size(), 4096);
    }

    void debugFormIsTheQuotedName()
    {
        TvConfig config(userDir() + QStringLiteral("/debug-rc"));
        // A group prints as its quoted name, so a container of groups prints as a list of names.
        QTest::ignoreMessage(QtDebugMsg, "std::vector(\"Key Filter #1\", \"Key Filter #2\")");
        qDebug() << std::vector<TvConfigGroup> {
            config.group(QStringLiteral("Key Filter #1")), config.group(QStringLiteral("Key Filter #2"))};
    }

    void invalidGroupHandle()
    {
        // A default-constructed group reads every key as its default, ignores writes and reports
        // sync as failed.
        TvConfigGroup invalid;
        QVERIFY(!invalid.isValid());
        QCOMPARE(invalid.readEntry("k", 3), 3);
        invalid.writeEntry("k", 4);
        QVERIFY(!invalid.hasKey("k"));
        QVERIFY(!invalid.sync());
    }
};

// A core application is enough, since the configuration classes need no GUI.
QTEST_GUILESS_MAIN(TvConfigTest)
#include "tst_tvconfig.moc"
