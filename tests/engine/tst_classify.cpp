/*
 * Tests the engine's file classification: the class bits that classify() gives for a file name,
 * for the content of real OpenPGP and S/MIME output and for a list of files, together with their
 * printed form. It also covers the helpers around classification: finding detached signatures and
 * their signed data, output file names and extensions, fingerprint syntax and checksum-file
 * detection. Every test function writes into one shared temporary folder, so file names are kept
 * apart between tests. Configuration files written into the user's config location steer the p7m
 * and checksum behaviour; cleanup() or scope guards remove them again. Rows that need gpg or gpgsm
 * are skipped unless GNUPGHOME is set.
 */
#include <Vemo/engine/classify.h>
#include <Vemo/engine/classifyconfig.h>

#include "support/fixturekeys.h"
#include "support/timefactor.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

using namespace Vemo;

namespace {

// Folder where the vemo-classifyrc and libvemorarc configuration files are written for the engine
// to read.
QString configDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Creates any missing parent folders first, so callers can write into new subfolders. Returns true
// only if the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Truncate makes a rewrite of an existing name replace its old content instead of leaving
    // trailing bytes.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// Runs gpg or gpgsm on the test's engine home; false (with the tool's error output) on failure.
bool runTool(const QString &tool, const QStringList &arguments, QByteArray *errorOutput = nullptr)
{
    QProcess p;
    // --batch keeps the tools from asking anything, and --yes lets an --output file from an
    // earlier row or run be overwritten.
    p.start(tool, QStringList {QStringLiteral("--batch"), QStringLiteral("--yes")} + arguments);
    // A timeout, a crash and a nonzero exit code all count as failure. The timeout is scaled so
    // that slow machines get more time.
    if (!p.waitForFinished(Vemo::Test::scaledMs(60000)) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        // The caller's buffer is filled only on failure, so after a success it still holds
        // whatever it held before.
        if (errorOutput) {
            *errorOutput = p.readAllStandardError();
        }
        return false;
    }
    return true;
}

// Default content for generated files. No content check recognises it, so these files are
// classified by their name alone.
const QByteArray unrecognised = "nothing the engine knows\n";

} // namespace

// Holds the temporary folder for the whole run. It is made under VEMO_TEST_TMP if that is set,
// else under the system temp folder, and every test function shares it.
class ClassifyTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp {
        QDir(qEnvironmentVariable("VEMO_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("cl-XXXXXX"))};

    // Path of a name inside the shared temporary folder; nothing is created.
    QString path(const QString &name) const { return m_tmp.filePath(name); }
    // Writes the content and returns the path. The write result is ignored, so a failed write
    // shows up later as a wrong class and not here.
    QString file(const QString &name, const QByteArray &content = unrecognised) const
    {
        const QString p = path(name);
        writeFile(p, content);
        return p;
    }

private Q_SLOTS:
    // Every later test writes into the temporary folder, so a folder that could not be created
    // stops the run at once.
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    // Runs after each test function, so the p7m setting written by p7mSettingOff cannot leak into
    // settingDefault or later tests.
    void cleanup() { QFile::remove(configDir() + QLatin1String("/vemo-classifyrc")); }

    // Pairs of file name and expected class for name-only classification. Every file holds the
    // unrecognised text.
    void byName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<unsigned int>("expected");
        // Per this table, a name such as msg.asc gets the mail class, while notes.asc below gets
        // the wider .asc class.
        QTest::newRow("mail file name") << QStringLiteral("msg.asc") << 0x2008u;
        QTest::newRow("copy number") << QStringLiteral("smime(1).p7m") << 0x2008u;
        QTest::newRow("copy number with blanks") << QStringLiteral("OpenPGP encrypted message(12).asc") << 0x2008u;
        QTest::newRow("p7m without further extension") << QStringLiteral("Smime.p7m") << 0x2008u;
        // A .p7m after another extension is not taken as mail. It gets the class that
        // p7mSettingOff also expects when the mail setting is off.
        QTest::newRow("p7m after another extension") << QStringLiteral("report.pdf.p7m") << 0x008Du;
        QTest::newRow("asc by extension") << QStringLiteral("notes.asc") << 0x87BAu;
        // Extensions match without regard to case: .PGP gives the same class as notes.gpg in
        // documentedClasses.
        QTest::newRow("upper-case extension") << QStringLiteral("data.PGP") << 0x87A6u;
        // .pfx and .p12 are expected to give different classes, 0x0305 and 0x0505.
        QTest::newRow("pfx is a certificate") << QStringLiteral("id.pfx") << 0x0305u;
        QTest::newRow("p12") << QStringLiteral("id.p12") << 0x0505u;
        QTest::newRow("unknown extension") << QStringLiteral("plain.xyz") << 0u;
        QTest::newRow("no extension") << QStringLiteral("plain") << 0u;
    }

    void byName()
    {
        QFETCH(QString, name);
        QFETCH(unsigned int, expected);
        QCOMPARE(classify(file(name)), expected);
    }

    // A file that does not exist gets class 0 even with a known extension. An empty list also
    // gives 0.
    void missingFile()
    {
        QCOMPARE(classify(path(QStringLiteral("missing.asc"))), 0u);
        QCOMPARE(findSignedData(path(QStringLiteral("missing.sig"))), QString());
        QCOMPARE(classify(QStringList()), 0u);
    }

    // The .eml file holds mail headers and a body, and is expected to be classified as mail.
    void mailByMimeType()
    {
        QCOMPARE(classify(file(QStringLiteral("letter.eml"), "From: a@example.org\nSubject: x\n\nbody\n")), 0x2008u);
    }

    void p7mSettingOff()
    {
        // Writing the setting into vemo-classifyrc must be seen by a freshly made ClassifyConfig.
        // The file is removed again by cleanup().
        QVERIFY(writeFile(
            configDir() + QLatin1String("/vemo-classifyrc"), "[General]\np7mWithoutExtensionAreEmail=false\n"));
        QVERIFY(!ClassifyConfig().p7mWithoutExtensionAreEmail());
        // With the setting off, a bare .p7m gets the same class as report.pdf.p7m and no longer
        // the mail class.
        QCOMPARE(classify(file(QStringLiteral("data.p7m"))), 0x008Du);
    }

    // Depends on cleanup() having removed the file, so that the built-in default, true, is what is
    // read.
    void settingDefault()
    {
        QVERIFY(ClassifyConfig().p7mWithoutExtensionAreEmail());
        QVERIFY(ClassifyConfig::defaultP7mWithoutExtensionAreEmailValue_helper());
    }

    void listIsTheCommonPart()
    {
        const QStringList files = {file(QStringLiteral("l.sig")), file(QStringLiteral("l.asc"))};
        // The result fits a bitwise AND of the single classes. 0x87BA for .asc and 0x001E for
        // .sig, which is what empty.sig gets later, give 0x001A.
        QCOMPARE(classify(files), 0x001Au);
    }

    void printable_data()
    {
        QTest::addColumn<unsigned int>("classification");
        QTest::addColumn<QString>("text");
        QTest::newRow("PKCS#12") << 0x0505u << QStringLiteral("CMS, Binary, Certificate, ExportedPSM");
        // Per these rows, 0x1000 and 0x8000 print nothing, neither alone nor inside 0xFFFF, where
        // twelve names appear in a fixed order.
        QTest::newRow("revocation list bit prints nothing") << 0x1000u << QString();
        QTest::newRow("content check bit prints nothing") << 0x8000u << QString();
        QTest::newRow("zero") << 0u << QString();
        QTest::newRow("mail") << 0x2008u << QStringLiteral("Ascii, MimeFile");
        QTest::newRow("everything")
            << 0xFFFFu
            << QStringLiteral("CMS, OpenPGP, Binary, Ascii, DetachedSignature, OpaqueSignature, ClearsignedMessage, "
                              "CipherText, Certificate, ExportedPSM, CertificateRequest, MimeFile");
    }

    void printable()
    {
        QFETCH(unsigned int, classification);
        QFETCH(QString, text);
        QCOMPARE(printableClassification(classification), text);
    }

    // Signatures are found by appending extensions to the data file's name. findSignedData goes
    // the other way by stripping the extension.
    void signaturesOfAFile()
    {
        const QString data = file(QStringLiteral("a.txt"));
        QCOMPARE(findSignatures(data), QStringList());
        const QString sig = file(QStringLiteral("a.txt.sig"));
        const QString asc = file(QStringLiteral("a.txt.asc"));
        file(QStringLiteral("a.txt.gpg"));
        // The .gpg file is not listed, and the list comes back as .asc before .sig.
        QCOMPARE(findSignatures(data), (QStringList {asc, sig}));
        QCOMPARE(findSignedData(sig), data);
        // A signature whose stripped name has no existing file gives a null string.
        QCOMPARE(findSignedData(file(QStringLiteral("orphan.txt.sig"))), QString());
        // .gpg files are no detached signatures.
        QCOMPARE(findSignedData(path(QStringLiteral("a.txt.gpg"))), QString());
    }

    void outputFileName_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        // A known extension is stripped whatever its case: /data/a.txt.GPG gives /data/a.txt.
        QTest::newRow("known extension, any case")
            << QStringLiteral("/data/a.txt.GPG") << QStringLiteral("/data/a.txt");
        // When nothing can be stripped, .out is appended so that the output never overwrites the
        // input.
        QTest::newRow("unknown extension") << QStringLiteral("/data/a.txt") << QStringLiteral("/data/a.txt.out");
        QTest::newRow("no extension") << QStringLiteral("/data/a") << QStringLiteral("/data/a.out");
    }

    void outputFileName()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(Vemo::outputFileName(input), output);
    }

    void outputFileExtension_data()
    {
        QTest::addColumn<unsigned int>("classification");
        QTest::addColumn<bool>("pgp");
        QTest::addColumn<QString>("extension");
        QTest::newRow("binary OpenPGP with pgp flag") << 0x0086u << true << QStringLiteral("pgp");
        QTest::newRow("binary OpenPGP") << 0x0086u << false << QStringLiteral("gpg");
        // With classification 0, "arl" is the expected extension.
        QTest::newRow("zero covers everything") << 0u << false << QStringLiteral("arl");
        QTest::newRow("ascii OpenPGP cipher text") << 0x008Au << true << QStringLiteral("asc");
        // Bits 0x0003 give no extension, which must be a null string and not just an empty one.
        QTest::newRow("nothing covers both protocols") << 0x0003u << false << QString();
    }

    void outputFileExtension()
    {
        QFETCH(unsigned int, classification);
        QFETCH(bool, pgp);
        QFETCH(QString, extension);
        const QString result = Vemo::outputFileExtension(classification, pgp);
        QCOMPARE(result, extension);
        // QCOMPARE treats null and empty QStrings as equal, so null-ness is checked on its own.
        QCOMPARE(result.isNull(), extension.isNull());
    }

    void isFingerprint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        const QString forty = QStringLiteral("0123456789abcdefABCDEF0123456789abcdefAB");
        QTest::newRow("40 digits") << forty << true;
        // Both 40 and 64 hex digits are accepted, in either letter case. 39, 41 and 63 digits are
        // not.
        QTest::newRow("64 digits") << forty + QStringLiteral("012345678901234567890123") << true;
        QTest::newRow("39 digits") << forty.left(39) << false;
        QTest::newRow("41 digits") << forty + u'0' << false;
        QTest::newRow("63 digits") << forty + QStringLiteral("01234567890123456789012") << false;
        // Right length but a character that is not a hex digit, a blank or 'g', is rejected.
        QTest::newRow("40 with a blank") << forty.left(39) + u' ' << false;
        QTest::newRow("40 with a letter") << forty.left(39) + u'g' << false;
        QTest::newRow("empty") << QString() << false;
    }

    void isFingerprint()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(Vemo::isFingerprint(text), expected);
    }

    // A call before any definition exists must not keep that answer for the rest of the process.
    void checksumFiles()
    {
        // The .sha256sum name exists before any checksum definition is written, which is what the
        // call below must answer no to.
        const QString sums = file(QStringLiteral("files.sha256sum"));
        QVERIFY(!isChecksumFile(sums));
        QVERIFY(writeFile(configDir() + QLatin1String("/libvemorarc"),
            "[Checksum Definition #1]\nid=sha256sum\noutput-file=sha256sum.txt\n"
            "file-patterns=sha256sum.txt, .*\\.sha256sum\ncreate-command=sha256sum %f\n"
            "verify-command=sha256sum -c %f\n"));
        // Now matches the second pattern, .*\.sha256sum, with the same process and no restart.
        QVERIFY(isChecksumFile(sums));
        QVERIFY(isChecksumFile(file(QStringLiteral("sha256sum.txt"))));
        QVERIFY(!isChecksumFile(file(QStringLiteral("SHA256SUM.TXT")))); // case matters
        QVERIFY(!isChecksumFile(file(QStringLiteral("xsha256sum.txt.bak")))); // anchored
        // A name that matches is still rejected when no such file exists.
        QVERIFY(!isChecksumFile(path(QStringLiteral("missing.sha256sum"))));

        // The answers follow a changed configuration, and its removal.
        QVERIFY(writeFile(configDir() + QLatin1String("/libvemorarc"),
            "[Checksum Definition #1]\nid=md5sum\noutput-file=MD5SUMS\n"
            "file-patterns=MD5SUMS\ncreate-command=md5sum %f\nverify-command=md5sum -c %f\n"));
        // The md5sum definition replaces the whole set, so the sha256sum patterns no longer count.
        QVERIFY(!isChecksumFile(sums));
        QVERIFY(isChecksumFile(file(QStringLiteral("MD5SUMS"))));
        QFile::remove(configDir() + QLatin1String("/libvemorarc"));
        // With the definitions file gone, no name counts as a checksum file, not even one that
        // just matched.
        QVERIFY(!isChecksumFile(file(QStringLiteral("MD5SUMS"))));
    }

    // The classes that the table in classify.h shows, made by the engine where the content
    // counts: the content class replaces the name's class, so binary and armoured forms of the same
    // thing get the same bits, and a name's class holds every kind that name is used for.
    void documentedClasses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tool"); // empty: the content below, else the engine's output
        QTest::addColumn<QStringList>("arguments"); // {data}, {pgp} and {cms} are filled in
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<unsigned int>("expected");
        QTest::addColumn<QString>("printable");

        const QString gpg = QStringLiteral("gpg");
        const QString gpgsm = QStringLiteral("gpgsm");
        const QString armor = QStringLiteral("--armor");
        const QStringList signer = {QStringLiteral("--local-user"), QStringLiteral("{pgp}")};
        const QStringList cmsSigner = {QStringLiteral("--local-user"), QStringLiteral("{cms}")};
        const QStringList pgpRecipient = {QStringLiteral("--recipient"), QStringLiteral("{pgp}"),
            QStringLiteral("--trust-model"), QStringLiteral("always")};
        const QStringList cmsRecipient = {QStringLiteral("--recipient"), QStringLiteral("{cms}")};
        const QString data = QStringLiteral("{data}");
        const QStringList none;

        // Rows without a tool write the unrecognised text under the given name. Rows with a tool
        // let gpg or gpgsm write real output under that name.
        QTest::newRow("plain text named .gpg")
            << QStringLiteral("notes.gpg") << QString() << none << unrecognised << 0x87A6u
            << QStringLiteral("OpenPGP, Binary, OpaqueSignature, CipherText, Certificate, ExportedPSM");
        QTest::newRow("plain text named .asc")
            << QStringLiteral("notes.asc") << QString() << none << unrecognised << 0x87BAu
            << QStringLiteral(
                   "OpenPGP, Ascii, DetachedSignature, OpaqueSignature, CipherText, Certificate, ExportedPSM");
        QTest::newRow("plain text named .txt")
            << QStringLiteral("notes.txt") << QString() << none << unrecognised << 0u << QString();
        // A .p7m name with no further extension counts as mail while the setting keeps its
        // default, true.
        QTest::newRow("a .p7m name without further extension")
            << QStringLiteral("data.p7m") << QString() << none << unrecognised << 0x2008u
            << QStringLiteral("Ascii, MimeFile");
        QTest::newRow("a .p7m name after another extension")
            << QStringLiteral("report.pdf.p7m") << QString() << none << unrecognised << 0x008Du
            << QStringLiteral("CMS, Binary, Ascii, CipherText");
        QTest::newRow("public key, armoured")
            << QStringLiteral("key.asc") << gpg
            << QStringList {armor, QStringLiteral("--export"), QStringLiteral("{pgp}")} << QByteArray() << 0x0302u
            << QStringLiteral("OpenPGP, Certificate, ExportedPSM");
        QTest::newRow("public key, binary")
            << QStringLiteral("key.gpg") << gpg << QStringList {QStringLiteral("--export"), QStringLiteral("{pgp}")}
            << QByteArray() << 0x0302u << QStringLiteral("OpenPGP, Certificate, ExportedPSM");
        // Clear-signed, armoured-signed and binary-signed messages all get the same class, so
        // armouring does not change it.
        QTest::newRow("clear-signed message")
            << QStringLiteral("clear.txt.asc") << gpg << signer + QStringList {QStringLiteral("--clearsign"), data}
            << QByteArray() << 0x0022u << QStringLiteral("OpenPGP, OpaqueSignature");
        QTest::newRow("signed message, armoured")
            << QStringLiteral("signed.txt.asc") << gpg << signer + QStringList {armor, QStringLiteral("--sign"), data}
            << QByteArray() << 0x0022u << QStringLiteral("OpenPGP, OpaqueSignature");
        QTest::newRow("signed message, binary")
            << QStringLiteral("signed.txt.gpg") << gpg << signer + QStringList {QStringLiteral("--sign"), data}
            << QByteArray() << 0x0022u << QStringLiteral("OpenPGP, OpaqueSignature");
        QTest::newRow("detached signature, armoured")
            << QStringLiteral("data.txt.asc") << gpg
            << signer + QStringList {armor, QStringLiteral("--detach-sign"), data} << QByteArray() << 0x0012u
            << QStringLiteral("OpenPGP, DetachedSignature");
        QTest::newRow("detached signature, binary")
            << QStringLiteral("data.txt.sig") << gpg << signer + QStringList {QStringLiteral("--detach-sign"), data}
            << QByteArray() << 0x0012u << QStringLiteral("OpenPGP, DetachedSignature");
        QTest::newRow("encrypted, armoured") << QStringLiteral("secret.txt.asc") << gpg
                                             << pgpRecipient + QStringList {armor, QStringLiteral("--encrypt"), data}
                                             << QByteArray() << 0x0082u << QStringLiteral("OpenPGP, CipherText");
        QTest::newRow("encrypted, binary")
            << QStringLiteral("secret.txt.gpg") << gpg << pgpRecipient + QStringList {QStringLiteral("--encrypt"), data}
            << QByteArray() << 0x0082u << QStringLiteral("OpenPGP, CipherText");
        QTest::newRow("S/MIME certificate, DER")
            << QStringLiteral("own.der") << gpgsm << QStringList {QStringLiteral("--export"), QStringLiteral("{cms}")}
            << QByteArray() << 0x0301u << QStringLiteral("CMS, Certificate, ExportedPSM");
        QTest::newRow("S/MIME certificate, PEM")
            << QStringLiteral("own.pem") << gpgsm
            << QStringList {armor, QStringLiteral("--export"), QStringLiteral("{cms}")} << QByteArray() << 0x0301u
            << QStringLiteral("CMS, Certificate, ExportedPSM");
        // gpgsm --sign output is expected to carry detached, opaque and clearsigned kinds at once.
        QTest::newRow("S/MIME signature")
            << QStringLiteral("cms.txt.p7s") << gpgsm << cmsSigner + QStringList {QStringLiteral("--sign"), data}
            << QByteArray() << 0x0071u << QStringLiteral("CMS, DetachedSignature, OpaqueSignature, ClearsignedMessage");
        QTest::newRow("S/MIME encrypted")
            << QStringLiteral("cms.txt.p7m") << gpgsm << cmsRecipient + QStringList {QStringLiteral("--encrypt"), data}
            << QByteArray() << 0x0081u << QStringLiteral("CMS, CipherText");
        // Same content as the row above, but the name smime.p7m makes this row expect the mail
        // class instead of the CMS cipher text class.
        QTest::newRow("S/MIME encrypted, named as mail")
            << QStringLiteral("smime.p7m") << gpgsm << cmsRecipient + QStringList {QStringLiteral("--encrypt"), data}
            << QByteArray() << 0x2008u << QStringLiteral("Ascii, MimeFile");
    }

    void documentedClasses()
    {
        QFETCH(QString, name);
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, content);
        QFETCH(unsigned int, expected);
        QFETCH(QString, printable);

        QString made;
        // No tool: write the row's content directly.
        if (tool.isEmpty()) {
            made = file(name, content);
        } else {
            // Key rows need the fixture keys in a private keyring, which only a GNUPGHOME set by
            // the test runner provides.
            if (qEnvironmentVariableIsEmpty("GNUPGHOME")) {
                QSKIP("needs a private GNUPGHOME (run through ctest)");
            }
            const QString data = file(QStringLiteral("documented.txt"), "signed and encrypted data\n");
            // Fills in the data file path and the fingerprints of the fixture keys own-rsa and
            // x509-own. Each argument gets all three replacements.
            for (QString &argument : arguments) {
                argument.replace(QLatin1String("{data}"), data);
                argument.replace(
                    QLatin1String("{pgp}"), QString::fromLatin1(Vemo::Test::fingerprint(QStringLiteral("own-rsa"))));
                argument.replace(
                    QLatin1String("{cms}"), QString::fromLatin1(Vemo::Test::fingerprint(QStringLiteral("x509-own"))));
            }
            // Each row writes its own name; --yes in runTool lets a rerun overwrite it.
            made = path(name);
            QByteArray err;
            // On failure, the tool's error output becomes the test message.
            QVERIFY2(runTool(tool, QStringList {QStringLiteral("--output"), made} + arguments, &err), err.constData());
            QVERIFY2(QFileInfo(made).size() > 0, qPrintable(made));
        }
        // The printed form is compared first, so a wrong class is reported as readable names
        // before the raw numbers.
        const unsigned int result = classify(made);
        QCOMPARE(printableClassification(result), printable);
        QCOMPARE(result, expected);
    }

    // Only regular files have a class: what only looks like one by its name is no signature, no
    // mail and no checksum file, and nothing waits for a pipe's writer.
    void notRegularFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");

        QTest::newRow("folder named like a signature") << QStringLiteral("e.txt.sig") << QStringLiteral("folder");
        QTest::newRow("folder named like a mail file") << QStringLiteral("msg.asc") << QStringLiteral("folder");
        QTest::newRow("named pipe") << QStringLiteral("e.txt.sig") << QStringLiteral("pipe");
        QTest::newRow("link to a device") << QStringLiteral("e.txt.sig") << QStringLiteral("device");
        QTest::newRow("link to a folder") << QStringLiteral("e.txt.sig") << QStringLiteral("folder link");
    }

    void notRegularFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);

        // Each row gets its own subfolder named after the data tag, with blanks turned into
        // dashes, because rows reuse the name e.txt.sig.
        const QString folder
            = path(QStringLiteral("irregular-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QLatin1Char('/') + name;
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(target));
        } else if (kind == QLatin1String("pipe")) {
            // A named pipe with no writer; opening it for reading would block.
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            // A symbolic link to a device file.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), target));
        } else {
            // A symbolic link to the temporary folder itself.
            QVERIFY(QFile::link(m_tmp.path(), target));
        }
        // e.txt sits beside the irregular e.txt.sig, so findSignatures must skip it because of its
        // kind and not its name.
        const QString data = file(QStringLiteral("irregular-")
            + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + QStringLiteral("/e.txt"));
        // Every name is a checksum file of this tool, so only the kind of file can say no.
        QVERIFY(writeFile(configDir() + QLatin1String("/libvemorarc"),
            "[Checksum Definition #1]\nid=everything\noutput-file=sums\nfile-patterns=.*\n"
            "create-command=sha256sum\nverify-command=sha256sum -c\n"));
        // The scope guard removes the definitions even when a QVERIFY below leaves early.
        const auto removeDefinitions = qScopeGuard([] { QFile::remove(configDir() + QLatin1String("/libvemorarc")); });
        // Proves the catch-all pattern works on a regular file, so the later "no" for the target
        // comes from its kind alone.
        QVERIFY(isChecksumFile(data));

        // classify() runs on another thread so that a call blocking on the pipe can be detected
        // instead of hanging the test.
        auto classified = std::async(std::launch::async, [&target] { return classify(target); });
        // The wait is scaled by the test time factor, like runTool's timeout.
        if (classified.wait_for(std::chrono::milliseconds(Vemo::Test::scaledMs(10000))) != std::future_status::ready) {
            // Let the reader go, then fail.
            const int writer = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_NONBLOCK);
            // Opening with O_NONBLOCK for writing lets a reader stuck in open() go on. If no
            // reader is waiting, the open fails and nothing is closed.
            if (writer >= 0) {
                ::close(writer);
            }
            // The future must finish before QFAIL returns, because the lambda holds a reference to
            // target, which is local.
            classified.wait();
            QFAIL("classify() waited for the writer of a named pipe");
        }
        // Every kind of non-regular file gets class 0.
        QCOMPARE(classified.get(), 0u);
        QCOMPARE(findSignatures(data), QStringList());
        // Rejected even though the catch-all pattern matches every name.
        QVERIFY(!isChecksumFile(target));
    }

    // The sha256sum definition as documented: each of its two patterns tells checksum files by
    // their whole name, letter case counting; fifo, symlink and empty-file neighbours too.
    void documentedChecksumPatterns()
    {
        QVERIFY(writeFile(configDir() + QLatin1String("/libvemorarc"),
            "[Checksum Definition #1]\nid=sha256sum\nName=SHA-256 checksums\noutput-file=sha256sum.txt\n"
            "file-patterns=sha256sum\\.txt, .*\\.sha256\ncreate-command=sha256sum --\n"
            "verify-command=sha256sum -c --\n"));
        const auto removeDefinitions = qScopeGuard([] { QFile::remove(configDir() + QLatin1String("/libvemorarc")); });
        // sha256sum.txt already exists from checksumFiles and is overwritten with the same
        // content.
        QVERIFY(isChecksumFile(file(QStringLiteral("sha256sum.txt"))));
        // The file is empty: only the name and the kind of file matter, not the content.
        QVERIFY(isChecksumFile(file(QStringLiteral("a.sha256"), QByteArray())));
        QVERIFY(!isChecksumFile(file(QStringLiteral("SHA256SUM.TXT"))));
        // The escaped dot in sha256sum\.txt matches only a literal dot.
        QVERIFY(!isChecksumFile(file(QStringLiteral("sha256sumXtxt"))));
        // The pattern must match up to the end of the name, so a trailing .bak is rejected.
        QVERIFY(!isChecksumFile(file(QStringLiteral("a.sha256.bak"))));
        // A link to a regular checksum file is one; a link to a pipe is no file at all.
        QVERIFY(QFile::link(path(QStringLiteral("sha256sum.txt")), path(QStringLiteral("link.sha256"))));
        QVERIFY(isChecksumFile(path(QStringLiteral("link.sha256"))));
        const QString fifo = path(QStringLiteral("fifo.asc"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, path(QStringLiteral("fifo-link.sha256"))));
        // A link is followed to its target, and a pipe as target makes it no checksum file, even
        // though link.sha256 above counts.
        QVERIFY(!isChecksumFile(path(QStringLiteral("fifo-link.sha256"))));
        QVERIFY(QFile::link(fifo, path(QStringLiteral("fifo-link.asc"))));
        // Runs without a timeout, so a classify() that waited on the pipe would hang here.
        QCOMPARE(classify(path(QStringLiteral("fifo-link.asc"))), 0u);
        // An empty file has no content to tell: the name's class.
        QCOMPARE(classify(file(QStringLiteral("empty.asc"), QByteArray())), 0x87BAu);
        // 0x001E is the name class of .sig. It is the value the list test's common part fits.
        QCOMPARE(classify(file(QStringLiteral("empty.sig"), QByteArray())), 0x001Eu);
    }

    // Makes real keys, signatures and encrypted files with both engines, then checks their classes
    // and how signatures and data are found for each other.
    void engineFiles()
    {
        if (qEnvironmentVariableIsEmpty("GNUPGHOME")) {
            QSKIP("needs a private GNUPGHOME (run through ctest)");
        }
        const QByteArray pgpKey = Vemo::Test::fingerprint(QStringLiteral("own-rsa"));
        const QByteArray cmsKey = Vemo::Test::fingerprint(QStringLiteral("x509-own"));
        const QByteArray root = Vemo::Test::fingerprint(QStringLiteral("x509-root"));
        QVERIFY(!pgpKey.isEmpty() && !cmsKey.isEmpty() && !root.isEmpty());
        const QString gpg = QStringLiteral("gpg");
        const QString gpgsm = QStringLiteral("gpgsm");
        const QString data = file(QStringLiteral("e.txt"), "signed and encrypted data\n");
        QByteArray err;

        // Each created file with the class expected for its content.
        struct Made
        {
            QString file;
            unsigned int expected;
        };
        std::vector<Made> made;
        // Prepends --output. A file is recorded only if the tool succeeded, and err keeps the last
        // failure's error output.
        const auto make = [&](const QString &tool, const QString &out, QStringList args, unsigned int expected) {
            args = QStringList {QStringLiteral("--output"), path(out)} + args;
            if (!runTool(tool, args, &err)) {
                return false;
            }
            // The test counts on no file being recorded unless runTool succeeded.
            made.push_back({path(out), expected});
            return true;
        };
        const QString fpr = QString::fromLatin1(pgpKey);
        QVERIFY2(
            make(gpg, QStringLiteral("key.asc"), {QStringLiteral("--armor"), QStringLiteral("--export"), fpr}, 0x0302),
            err.constData());
        QVERIFY2(make(gpg, QStringLiteral("key.gpg"), {QStringLiteral("--export"), fpr}, 0x0302), err.constData());
        QVERIFY2(make(gpg, QStringLiteral("e.txt.gpg"),
                     {QStringLiteral("--local-user"), fpr, QStringLiteral("--sign"), data}, 0x0022),
            err.constData());
        QVERIFY2(make(gpg, QStringLiteral("e.txt.sig"),
                     {QStringLiteral("--local-user"), fpr, QStringLiteral("--detach-sign"), data}, 0x0012),
            err.constData());
        QVERIFY2(
            make(gpg, QStringLiteral("e.txt.asc"),
                {QStringLiteral("--local-user"), fpr, QStringLiteral("--armor"), QStringLiteral("--detach-sign"), data},
                0x0012),
            err.constData());
        // Named .enc.pgp, yet the OpenPGP cipher text class is expected from the content.
        QVERIFY2(make(gpg, QStringLiteral("e.txt.enc.pgp"),
                     {QStringLiteral("--recipient"), fpr, QStringLiteral("--trust-model"), QStringLiteral("always"),
                         QStringLiteral("--encrypt"), data},
                     0x0082),
            err.constData());
        QVERIFY2(
            make(gpgsm, QStringLiteral("e.txt.p7s"),
                {QStringLiteral("--local-user"), QString::fromLatin1(cmsKey), QStringLiteral("--sign"), data}, 0x0071),
            err.constData());
        QVERIFY2(
            make(gpgsm, QStringLiteral("root.der"), {QStringLiteral("--export"), QString::fromLatin1(root)}, 0x0301),
            err.constData());

        // Every file must be non-empty before its class is checked, so an empty output is not
        // mistaken for a name-only class.
        for (const Made &m : made) {
            QVERIFY2(QFileInfo(m.file).size() > 0, qPrintable(m.file));
            // On mismatch, the message shows the file and its printed class.
            QVERIFY2(classify(m.file) == m.expected,
                qPrintable(m.file + QLatin1String(": ") + printableClassification(classify(m.file))));
        }

        // The content class wins over a misleading name; a signature without extension has no
        // name left for its data.
        const QString misnamed = file(QStringLiteral("detached-without-suffix"), QByteArray());
        // The placeholder is removed because QFile::copy does not overwrite an existing file.
        QFile::remove(misnamed);
        QVERIFY(QFile::copy(path(QStringLiteral("e.txt.sig")), misnamed));
        // A name with no extension gives no name class, so the detached signature class comes from
        // the content.
        QCOMPARE(classify(misnamed), 0x0012u);
        // With no extension to strip, there is no data file name to derive.
        QCOMPARE(findSignedData(misnamed), QString());
        QCOMPARE(findSignedData(path(QStringLiteral("e.txt.asc"))), data);
        // A folder is no signed data, whatever signature sits beside it.
        QVERIFY(QDir().mkpath(path(QStringLiteral("folder"))));
        QVERIFY(QFile::copy(path(QStringLiteral("e.txt.sig")), path(QStringLiteral("folder.sig"))));
        // The content alone decides the class here too, as for the misnamed copy.
        QCOMPARE(classify(path(QStringLiteral("folder.sig"))), 0x0012u);
        QCOMPARE(findSignedData(path(QStringLiteral("folder.sig"))), QString());
        // e.txt.gpg, e.txt.enc.pgp and folder.sig are not listed. The names come back in
        // alphabetical order: asc, p7s, sig.
        QCOMPARE(findSignatures(data),
            (QStringList {path(QStringLiteral("e.txt.asc")), path(QStringLiteral("e.txt.p7s")),
                path(QStringLiteral("e.txt.sig"))}));
    }
};

// The test runs without a GUI application object. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(ClassifyTest)
#include "tst_classify.moc"
