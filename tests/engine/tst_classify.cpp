#include <Vemo/engine/classify.h>
#include <Vemo/engine/classifyconfig.h>

#include "support/fixturekeys.h"
#include "support/timefactor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Vemo;

namespace {

QString configDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// Runs gpg or gpgsm on the test's engine home; false (with the tool's error output) on failure.
bool runTool(const QString &tool, const QStringList &arguments, QByteArray *errorOutput = nullptr)
{
    QProcess p;
    p.start(tool, QStringList {QStringLiteral("--batch"), QStringLiteral("--yes")} + arguments);
    if (!p.waitForFinished(Vemo::Test::scaledMs(60000)) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        if (errorOutput) {
            *errorOutput = p.readAllStandardError();
        }
        return false;
    }
    return true;
}

const QByteArray unrecognised = "nothing the engine knows\n";

} // namespace

class ClassifyTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp {
        QDir(qEnvironmentVariable("VEMO_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("cl-XXXXXX"))};

    QString path(const QString &name) const { return m_tmp.filePath(name); }
    QString file(const QString &name, const QByteArray &content = unrecognised) const
    {
        const QString p = path(name);
        writeFile(p, content);
        return p;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    void cleanup() { QFile::remove(configDir() + QLatin1String("/vemo-classifyrc")); }

    void byName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<unsigned int>("expected");
        QTest::newRow("mail file name") << QStringLiteral("msg.asc") << 0x2008u;
        QTest::newRow("copy number") << QStringLiteral("smime(1).p7m") << 0x2008u;
        QTest::newRow("copy number with blanks") << QStringLiteral("OpenPGP encrypted message(12).asc") << 0x2008u;
        QTest::newRow("p7m without further extension") << QStringLiteral("Smime.p7m") << 0x2008u;
        QTest::newRow("p7m after another extension") << QStringLiteral("report.pdf.p7m") << 0x008Du;
        QTest::newRow("asc by extension") << QStringLiteral("notes.asc") << 0x87BAu;
        QTest::newRow("upper-case extension") << QStringLiteral("data.PGP") << 0x87A6u;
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

    void missingFile()
    {
        QCOMPARE(classify(path(QStringLiteral("missing.asc"))), 0u);
        QCOMPARE(findSignedData(path(QStringLiteral("missing.sig"))), QString());
        QCOMPARE(classify(QStringList()), 0u);
    }

    void mailByMimeType()
    {
        QCOMPARE(classify(file(QStringLiteral("letter.eml"), "From: a@example.org\nSubject: x\n\nbody\n")), 0x2008u);
    }

    void p7mSettingOff()
    {
        QVERIFY(writeFile(
            configDir() + QLatin1String("/vemo-classifyrc"), "[General]\np7mWithoutExtensionAreEmail=false\n"));
        QVERIFY(!ClassifyConfig().p7mWithoutExtensionAreEmail());
        QCOMPARE(classify(file(QStringLiteral("data.p7m"))), 0x008Du);
    }

    void settingDefault()
    {
        QVERIFY(ClassifyConfig().p7mWithoutExtensionAreEmail());
        QVERIFY(ClassifyConfig::defaultP7mWithoutExtensionAreEmailValue_helper());
    }

    void listIsTheCommonPart()
    {
        const QStringList files = {file(QStringLiteral("l.sig")), file(QStringLiteral("l.asc"))};
        QCOMPARE(classify(files), 0x001Au);
    }

    void printable_data()
    {
        QTest::addColumn<unsigned int>("classification");
        QTest::addColumn<QString>("text");
        QTest::newRow("PKCS#12") << 0x0505u << QStringLiteral("CMS, Binary, Certificate, ExportedPSM");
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

    void signaturesOfAFile()
    {
        const QString data = file(QStringLiteral("a.txt"));
        QCOMPARE(findSignatures(data), QStringList());
        const QString sig = file(QStringLiteral("a.txt.sig"));
        const QString asc = file(QStringLiteral("a.txt.asc"));
        file(QStringLiteral("a.txt.gpg"));
        QCOMPARE(findSignatures(data), (QStringList {asc, sig}));
        QCOMPARE(findSignedData(sig), data);
        QCOMPARE(findSignedData(file(QStringLiteral("orphan.txt.sig"))), QString());
        // .gpg files are no detached signatures.
        QCOMPARE(findSignedData(path(QStringLiteral("a.txt.gpg"))), QString());
    }

    void outputFileName_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("known extension, any case")
            << QStringLiteral("/data/a.txt.GPG") << QStringLiteral("/data/a.txt");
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
        QTest::newRow("zero covers everything") << 0u << false << QStringLiteral("arl");
        QTest::newRow("ascii OpenPGP cipher text") << 0x008Au << true << QStringLiteral("asc");
        QTest::newRow("nothing covers both protocols") << 0x0003u << false << QString();
    }

    void outputFileExtension()
    {
        QFETCH(unsigned int, classification);
        QFETCH(bool, pgp);
        QFETCH(QString, extension);
        const QString result = Vemo::outputFileExtension(classification, pgp);
        QCOMPARE(result, extension);
        QCOMPARE(result.isNull(), extension.isNull());
    }

    void isFingerprint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        const QString forty = QStringLiteral("0123456789abcdefABCDEF0123456789abcdefAB");
        QTest::newRow("40 digits") << forty << true;
        QTest::newRow("64 digits") << forty + QStringLiteral("012345678901234567890123") << true;
        QTest::newRow("39 digits") << forty.left(39) << false;
        QTest::newRow("41 digits") << forty + u'0' << false;
        QTest::newRow("63 digits") << forty + QStringLiteral("01234567890123456789012") << false;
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
        const QString sums = file(QStringLiteral("files.sha256sum"));
        QVERIFY(!isChecksumFile(sums));
        QVERIFY(writeFile(configDir() + QLatin1String("/libvemorarc"),
            "[Checksum Definition #1]\nid=sha256sum\noutput-file=sha256sum.txt\n"
            "file-patterns=sha256sum.txt, .*\\.sha256sum\ncreate-command=sha256sum %f\n"
            "verify-command=sha256sum -c %f\n"));
        QVERIFY(isChecksumFile(sums));
        QVERIFY(isChecksumFile(file(QStringLiteral("sha256sum.txt"))));
        QVERIFY(!isChecksumFile(file(QStringLiteral("SHA256SUM.TXT")))); // case matters
        QVERIFY(!isChecksumFile(file(QStringLiteral("xsha256sum.txt.bak")))); // anchored
        QVERIFY(!isChecksumFile(path(QStringLiteral("missing.sha256sum"))));

        // The answers follow a changed configuration, and its removal.
        QVERIFY(writeFile(configDir() + QLatin1String("/libvemorarc"),
            "[Checksum Definition #1]\nid=md5sum\noutput-file=MD5SUMS\n"
            "file-patterns=MD5SUMS\ncreate-command=md5sum %f\nverify-command=md5sum -c %f\n"));
        QVERIFY(!isChecksumFile(sums));
        QVERIFY(isChecksumFile(file(QStringLiteral("MD5SUMS"))));
        QFile::remove(configDir() + QLatin1String("/libvemorarc"));
        QVERIFY(!isChecksumFile(file(QStringLiteral("MD5SUMS"))));
    }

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

        struct Made
        {
            QString file;
            unsigned int expected;
        };
        std::vector<Made> made;
        const auto make = [&](const QString &tool, const QString &out, QStringList args, unsigned int expected) {
            args = QStringList {QStringLiteral("--output"), path(out)} + args;
            if (!runTool(tool, args, &err)) {
                return false;
            }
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

        for (const Made &m : made) {
            QVERIFY2(QFileInfo(m.file).size() > 0, qPrintable(m.file));
            QVERIFY2(classify(m.file) == m.expected,
                qPrintable(m.file + QLatin1String(": ") + printableClassification(classify(m.file))));
        }

        // The content class wins over a misleading name; a signature without extension has no
        // name left for its data.
        const QString misnamed = file(QStringLiteral("detached-without-suffix"), QByteArray());
        QFile::remove(misnamed);
        QVERIFY(QFile::copy(path(QStringLiteral("e.txt.sig")), misnamed));
        QCOMPARE(classify(misnamed), 0x0012u);
        QCOMPARE(findSignedData(misnamed), QString());
        QCOMPARE(findSignedData(path(QStringLiteral("e.txt.asc"))), data);
        QCOMPARE(findSignatures(data),
            (QStringList {path(QStringLiteral("e.txt.asc")), path(QStringLiteral("e.txt.p7s")),
                path(QStringLiteral("e.txt.sig"))}));
    }
};

QTEST_GUILESS_MAIN(ClassifyTest)
#include "tst_classify.moc"
