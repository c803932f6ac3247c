/*
 * Exercises readSecretKeyFile against files written into the private-keys directory under
 * GNUPGHOME. Each test writes a file named after a keygrip with a .key suffix, calls the reader
 * with the grip, and checks either the returned lines or an empty result. A LogCapture on the
 * library's category checks which messages are logged. initTestCase must run first because it sets
 * keyDir and creates it, and every later path is built from it. The tests also show three rules:
 * the reader keeps each line's newline, it refuses names that are not exactly 40 hexadecimal
 * digits without reporting an open failure, and it logs paths but never file content.
 */
#include <Vemo/engine/gnupg.h>
#include <Vemo/engine/secretkeyfile.h>

#include "support/logcapture.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Vemo;

namespace {

// Forty hexadecimal digits; the refusal rows change its length or alphabet by one step. Several
// tests reuse this file, so each one writes its own content before reading.
const QString grip = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
// Captures are filtered to this category, so messages from other categories cannot disturb the
// comparisons.
const QString category = QStringLiteral("org.travo.nimbe.libvemo");

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // On failure QVERIFY2 returns from this helper only. The calling test goes on and fails at its
    // own comparison.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(content);
}

// Puts the lines back into one buffer, so a substring search covers the whole content that was
// read.
QByteArray joined(const std::vector<QByteArray> &lines)
{
    QByteArray all;
    for (const QByteArray &line : lines) {
        all += line;
    }
    return all;
}

} // namespace

class SecretKeyFileTest : public QObject
{
    Q_OBJECT

private:
    QString keyDir;

private Q_SLOTS:
    void initTestCase()
    {
        keyDir = gnupgPrivateKeysDirectory();
        // Confirms that the key directory lies inside the test's GNUPGHOME before any file is
        // written there.
        QVERIFY(keyDir.startsWith(qEnvironmentVariable("GNUPGHOME")));
        // mkpath also succeeds when the directory already exists.
        QVERIFY(QDir().mkpath(keyDir));
    }

    void readsLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<QByteArray>>("lines");
        // The reader adds no newline to the last line: the file ended without one, and so does the
        // entry.
        QTest::newRow("last line without line end")
            << QByteArray("Token: 1 2\nKey: (private-key)\nLabel: x")
            << QList<QByteArray> {"Token: 1 2\n", "Key: (private-key)\n", "Label: x"};
        // A blank line comes back as a lone newline entry, so empty lines are not dropped.
        QTest::newRow("every line ended") << QByteArray("a\n\nb\n") << QList<QByteArray> {"a\n", "\n", "b\n"};
    }

    void readsLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<QByteArray>, lines);
        writeFile(QDir(keyDir).filePath(grip + QStringLiteral(".key")), content);
        const auto result = readSecretKeyFile(grip);
        // The result is copied into a QList so that it can be compared element by element with the
        // expected list.
        QCOMPARE(QList<QByteArray>(result.cbegin(), result.cend()), lines);
    }

    void lowerCaseGripIsAKeyGrip()
    {
        const QString lower = grip.toLower();
        writeFile(QDir(keyDir).filePath(lower + QStringLiteral(".key")), "x\n");
        // The content "x\n" gives exactly one line, which shows that the lower-case name was
        // accepted and its file was read.
        QCOMPARE(readSecretKeyFile(lower).size(), size_t(1));
    }

    void missingAndEmptyFiles()
    {
        Test::LogCapture capture({category});
        const QString missing = QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
        // Forty F digits form a valid grip with no file written for it, so the read fails when
        // opening the file, not when checking the name.
        QVERIFY(readSecretKeyFile(missing).empty());
        // One line each, the path quoted between the words.
        QCOMPARE(capture.messages(category),
            QStringList {QStringLiteral("Cannot open the private key file \"%1\" for reading")
                    .arg(QDir(keyDir).filePath(missing + QStringLiteral(".key")))});

        // Clearing keeps the open-failure message out of the empty-file comparison.
        capture.clear();
        const QString empty = QStringLiteral("EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE");
        writeFile(QDir(keyDir).filePath(empty + QStringLiteral(".key")), QByteArray());
        QVERIFY(readSecretKeyFile(empty).empty());
        QCOMPARE(capture.messages(category),
            QStringList {QStringLiteral("The private key file \"%1\" is empty")
                    .arg(QDir(keyDir).filePath(empty + QStringLiteral(".key")))});
    }

    // Only a keygrip names a file: no other file of the home or elsewhere can be read through it.
    void refusesWhatIsNoKeyGrip_data()
    {
        QTest::addColumn<QString>("keyGrip");
        QTest::addColumn<QString>("existingFile");
        // In each row the existing file sits where the name would lead if it were used as a path.
        // A non-empty read would therefore expose it, and only the refusal keeps the result empty.
        const QString home = qEnvironmentVariable("GNUPGHOME");
        QTest::newRow("parent directory") << QStringLiteral("../secret") << home + QStringLiteral("/secret.key");
        QTest::newRow("absolute path") << home + QStringLiteral("/secret") << home + QStringLiteral("/secret.key");
        QTest::newRow("40 characters, not hexadecimal")
            << QStringLiteral("G123456789ABCDEF0123456789ABCDEF01234567")
            << keyDir + QStringLiteral("/G123456789ABCDEF0123456789ABCDEF01234567.key");
        // One digit too many or too few is refused, so the length must be exactly 40.
        QTest::newRow("41 digits") << grip + QStringLiteral("8")
                                   << keyDir + QLatin1Char('/') + grip + QStringLiteral("8.key");
        QTest::newRow("39 digits") << grip.left(39)
                                   << keyDir + QLatin1Char('/') + grip.left(39) + QStringLiteral(".key");
        QTest::newRow("trailing blank") << grip + QLatin1Char(' ')
                                        << keyDir + QLatin1Char('/') + grip + QStringLiteral(" .key");
        // A null grip would otherwise address a file named only ".key".
        QTest::newRow("empty") << QString() << keyDir + QStringLiteral("/.key");
    }

    void refusesWhatIsNoKeyGrip()
    {
        QFETCH(QString, keyGrip);
        QFETCH(QString, existingFile);
        // The file has content, so an empty result can only come from refusing the name.
        writeFile(existingFile, "SECRET\n");
        Test::LogCapture capture({category});
        QVERIFY(readSecretKeyFile(keyGrip).empty());
        // Exactly one message mentions the function, and it is not the open failure, so the
        // refusal is about the name and not the file.
        QCOMPARE(capture.count(QStringLiteral("readSecretKeyFile")), 1);
        QVERIFY(!capture.contains(QStringLiteral("Cannot open")));
        // Removed so that stray files do not stay in the key directory for later rows.
        QFile::remove(existingFile);
    }

    void neverLogsTheContent()
    {
        writeFile(QDir(keyDir).filePath(grip + QStringLiteral(".key")),
            "Key: (private-key (rsa (d #SECRETBYTES#)))\nToken: D2760001240100000006090746250000 OPENPGP.1 -\n");
        Test::LogCapture capture({category});
        const auto lines = readSecretKeyFile(grip);
        QCOMPARE(lines.size(), size_t(2));
        // The secret does reach the caller, so a silent log is not explained by dropped content.
        QVERIFY(joined(lines).contains("SECRETBYTES"));
        QVERIFY(!capture.contains(QStringLiteral("SECRETBYTES")));
        // Not even a field name from the lines appears in the log.
        QVERIFY(!capture.contains(QStringLiteral("Token")));
    }
};

QTEST_GUILESS_MAIN(SecretKeyFileTest)
#include "tst_secretkeyfile.moc"
