// The audit log of a real CMS signature by a certificate whose subject holds markup: what the
// viewer shows and what it saves carries the subject as text, never as tags. gpgsm 2.2 writes
// "<" of key material as "&lt;" in its HTML log, so the log is shown and saved as it comes.

#include <Vemo/widgets/auditlogviewer.h>

#include <Vemo/filters/auditlogentry.h>

#include "boxanswerer.h"
#include "support/timefactor.h"

#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gpgme++/context.h>
#include <gpgme++/data.h>
#include <gpgme++/global.h>
#include <gpgme++/keylistresult.h>
#include <gpgme++/signingresult.h>
#include <gpgme++/verificationresult.h>

#include <memory>

using namespace Vemo;

namespace {

// The subject as the engine takes it (RFC 2253 escapes) and the tags in it.
const char subjectDN[] = "CN=\\<b\\>Mallory\\</b\\> \\<img src\\=x\\>,O=Vemo,C=DE";
// Each tag appears both as plain markup and with the backslash escapes of the DN, so neither form
// may reach the saved page.
const QStringList markup = {QStringLiteral("<b>"), QStringLiteral("<b\\>"), QStringLiteral("</b>"),
    QStringLiteral("</b\\>"), QStringLiteral("<img")};

QString home()
{
    // The engine's home for the test; every tool run here gets it as --homedir.
    return QString::fromLocal8Bit(qgetenv("GNUPGHOME"));
}

// Runs an engine tool on the test's home; its standard output, or a null array on failure.
QByteArray run(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    // --batch keeps the tools from asking questions. The input goes to standard input, which is
    // then closed so that the tool reaches its end.
    process.start(program, QStringList({QStringLiteral("--homedir"), home(), QStringLiteral("--batch")}) + arguments);
    if (!process.waitForStarted(Vemo::Test::scaledMs(30000))) {
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    // A tool that does not start, overruns its limit, crashes or exits non-zero yields a null
    // array, and its error output is logged.
    if (!process.waitForFinished(Vemo::Test::scaledMs(60000)) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return {};
    }
    // Callers that only need success test isNull(), because the output of e.g. --import may be
    // empty.
    return process.readAllStandardOutput().append('\0').chopped(1);
}

QString dataText(GpgME::Data &data)
{
    // Reading starts at the beginning, whatever position the writing left.
    data.seek(0, SEEK_SET);
    QByteArray bytes;
    char buffer[4096];
    // read returns 0 at the end and a negative value on error; either one ends the loop.
    for (ssize_t n; (n = data.read(buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, n);
    }
    return QString::fromUtf8(bytes);
}

} // namespace

class AuditLogEngineTest : public QObject
{
    Q_OBJECT

    AuditLogEntry verifyLog;

private Q_SLOTS:
    void initTestCase()
    {
        GpgME::initializeLibrary();
        // An RSA key of gpg's, made into a self-signed certificate with a hostile subject.
        QVERIFY(!run(QStringLiteral("gpg"),
            {"--passphrase", "", "--quick-gen-key", "Markup Holder", "rsa2048", "default", "never"})
                .isNull());
        const QByteArray listing
            = run(QStringLiteral("gpg"), {"--with-colons", "--with-keygrip", "-K", "Markup Holder"});
        QByteArray grip;
        // The first grp: line belongs to the primary key; its field at index 9 holds the keygrip.
        for (const QByteArray &line : listing.split('\n')) {
            if (line.startsWith("grp:")) {
                grip = line.split(':').value(9);
                break;
            }
        }
        QVERIFY(!grip.isEmpty());
        // gpgsm builds a self-signed certificate on the existing RSA key named by Key-Grip, with
        // the hostile DN as its subject.
        const QByteArray parameters = "Key-Type: RSA\nKey-Grip: " + grip
            + "\nKey-Usage: sign\nSerial: random\nName-DN: " + subjectDN + "\nName-Email: mallory@example.org\n";
        const QByteArray certificate = run(QStringLiteral("gpgsm"), {"--gen-key"}, parameters);
        QVERIFY(!certificate.isEmpty());
        QVERIFY(!run(QStringLiteral("gpgsm"), {"--import"}, certificate).isNull());
        const QByteArray certs = run(QStringLiteral("gpgsm"), {"--with-colons", "-K", "mallory@example.org"});
        QByteArray fpr;
        for (const QByteArray &line : certs.split('\n')) {
            if (line.startsWith("fpr:")) {
                fpr = line.split(':').value(9);
                break;
            }
        }
        // A fingerprint of 40 hex digits, as the colon form below expects.
        QCOMPARE(fpr.size(), 40);
        QByteArray colons;
        // E.g. "ABCD…" becomes "AB:CD:…", the form that the trust list's entries take.
        for (int i = 0; i < fpr.size(); i += 2) {
            colons += (i ? ":" : "") + fpr.mid(i, 2);
        }
        QFile trustlist(home() + QStringLiteral("/trustlist.txt"));
        QVERIFY(trustlist.open(QIODevice::Append));
        // The certificate's entry is added to the agent's trust list, and the reload below makes
        // the agent read it, so the certificate counts as a trusted root.
        trustlist.write(colons + " S relax\n");
        trustlist.close();
        QProcess::execute(QStringLiteral("gpgconf"), {"--homedir", home(), "--reload", "gpg-agent"});

        // Sign and verify through gpgme; the verification's log names the signer.
        std::unique_ptr<GpgME::Context> signer(GpgME::Context::createForProtocol(GpgME::CMS));
        QVERIFY(signer);
        GpgME::Error error;
        // The last argument asks for the secret key, which signing needs.
        const GpgME::Key key = signer->key(fpr.constData(), error, true);
        QVERIFY2(!error && !key.isNull(), error.asString());
        // addSigningKey returns an error, so a false value means the key was added.
        QVERIFY(!signer->addSigningKey(key));
        // The last argument makes the data object take a copy of the plain text.
        GpgME::Data plain("hello\n", 6, true);
        GpgME::Data signature;
        const GpgME::SigningResult signing = signer->sign(plain, signature, GpgME::NormalSignatureMode);
        QVERIFY2(!signing.error(), signing.error().asString());

        std::unique_ptr<GpgME::Context> verifier(GpgME::Context::createForProtocol(GpgME::CMS));
        // The signature was just written; verification reads it from its start.
        signature.seek(0, SEEK_SET);
        GpgME::Data out;
        // The verification result is not checked; the test uses the operation's audit log, which
        // the same context then returns.
        verifier->verifyOpaqueSignature(signature, out);
        GpgME::Data log;
        const GpgME::Error logError = verifier->getAuditLog(log, GpgME::Context::HtmlAuditLog);
        // The entry is stored before the check, so a failed log request is still reported with its
        // message.
        verifyLog = AuditLogEntry(dataText(log), logError);
        QVERIFY2(!logError, logError.asString());
        QVERIFY(verifyLog.text().contains(QLatin1String("Mallory")));
    }

    void cleanupTestCase() { verifyLog = AuditLogEntry(); }

    // The engine's own escaping (or the viewer's) keeps the subject a text.
    void noTagFromKeyMaterialSurvives()
    {
        AuditLogViewer viewer(verifyLog.text());
        viewer.setWindowTitle(QStringLiteral("Verify"));
        viewer.show();
        // Found by its object name; the checks below read what the viewer actually shows.
        const auto textEdit = viewer.findChild<QTextEdit *>(QStringLiteral("m_textEdit"));
        const QString shown = textEdit->toPlainText();
        // As plain text, the subject's tags appear as characters: the closing tag with its DN
        // escapes, the image tag without its value escape.
        QVERIFY2(shown.contains(QLatin1String("Mallory\\</b\\>")) && shown.contains(QLatin1String("<img src=x")),
            qPrintable(shown));
        const QString rendered = textEdit->toHtml();
        // In the rendered HTML there is no image element and no bold run, which a parsed <b> would
        // have produced.
        QVERIFY(!rendered.contains(QLatin1String("<img")));
        QVERIFY(!rendered.contains(QLatin1String("font-weight:700")));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.html"));
        // The single answer takes the save dialog: it selects the file and invokes accept as a
        // slot. Any further box would be rejected.
        BoxAnswerer answerer({[path](QDialog *dialog) {
            qobject_cast<QFileDialog *>(dialog)->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        }});
        // The click runs the save dialog modally, and the answerer's timer fires inside it, so the
        // file is written before click() returns.
        viewer.findChild<QPushButton *>(QStringLiteral("saveAsBtn"))->click();
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(saved.readAll());
        QVERIFY(page.contains(QLatin1String("Mallory")));
        // No tag may appear in the saved page, neither in plain form nor with the DN's escapes.
        for (const QString &tag : markup) {
            QVERIFY2(!page.contains(tag), qPrintable(tag));
        }
    }
};

QTEST_MAIN(AuditLogEngineTest)

#include "tst_auditlog_engine.moc"
