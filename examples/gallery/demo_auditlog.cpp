// The demo's audit log: one S/MIME operation on the demo home (a text signed with your own
// certificate, then the signature checked), and the engine's log of the check in the viewer, as
// an application offers it after an operation. The engine work runs off the GUI thread.

#include "gallery.h"

#include <Vemo/filters/auditlogentry.h>
#include <Vemo/widgets/auditlogviewer.h>
#include <Vemo/widgets/messagebox.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <gpgme++/context.h>
#include <gpgme++/data.h>
#include <gpgme++/key.h>
#include <gpgme++/keylistresult.h>
#include <gpgme++/signingresult.h>
#include <gpgme++/verificationresult.h>

#include <memory>

namespace {

// Carries the results from the worker thread to the GUI thread. The worker fills it completely
// before the thread ends, and the finished handler only reads it. logError belongs to the
// audit-log fetch alone, so a good signature can still come with a log error.
struct Outcome
{
    QString summary;
    QString log;
    GpgME::Error logError;
};

// Rewinds first, because writing leaves the position at the end. It then reads 4096-byte chunks
// until read() returns 0 (end of data) or a negative value (error); both end the loop. The bytes
// are decoded as UTF-8.
QString dataText(GpgME::Data &data)
{
    data.seek(0, SEEK_SET);
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = data.read(buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, n);
    }
    return QString::fromUtf8(bytes);
}

// Runs in a thread of its own: gpgme++ contexts are used by one thread at a time.
Outcome signAndVerify()
{
    Outcome outcome;
    std::unique_ptr<GpgME::Context> signer(GpgME::Context::createForProtocol(GpgME::CMS));
    if (!signer) {
        outcome.summary = QStringLiteral("This engine has no S/MIME support.");
        return outcome;
    }
    GpgME::Key signingKey;
    // An empty pattern with the second argument true lists every secret certificate. nextKey()
    // sets error at the end of the listing, which ends the loop; the first key that can sign and
    // is neither expired nor revoked wins.
    GpgME::Error error = signer->startKeyListing("", true);
    for (GpgME::Key key; !error;) {
        key = signer->nextKey(error);
        if (!error && key.canSign() && !key.isExpired() && !key.isRevoked()) {
            signingKey = key;
            break;
        }
    }
    // Runs on both paths, after a break and after the end of the listing, so the listing is closed
    // before the context signs.
    signer->endKeyListing();
    if (signingKey.isNull()) {
        outcome.summary = QStringLiteral("The demo home holds no S/MIME certificate of yours to sign with.");
        return outcome;
    }
    signer->addSigningKey(signingKey);
    // The 26 is the literal's length without its terminating null. The last argument asks the Data
    // to keep its own copy of the text.
    GpgME::Data plain("A text for the audit log.\n", 26, true);
    GpgME::Data signature;
    const GpgME::SigningResult signing = signer->sign(plain, signature, GpgME::NormalSignatureMode);
    if (signing.error()) {
        outcome.summary = QStringLiteral("Signing failed: %1").arg(QString::fromLocal8Bit(signing.error().asString()));
        return outcome;
    }
    // A second context, so the audit log fetched at the end belongs to the verification only.
    std::unique_ptr<GpgME::Context> verifier(GpgME::Context::createForProtocol(GpgME::CMS));
    // sign() left the position at the end of the signature; the verification must read it from the
    // start.
    signature.seek(0, SEEK_SET);
    GpgME::Data text;
    const GpgME::VerificationResult verification = verifier->verifyOpaqueSignature(signature, text);
    outcome.summary = QStringLiteral("Signed with %1 and checked: %2")
                          .arg(QString::fromUtf8(signingKey.userID(0).id()),
                              verification.error() ? QString::fromLocal8Bit(verification.error().asString())
                                                   : QStringLiteral("the signature is good"));
    GpgME::Data log;
    // The log is fetched even when the verification failed, because the viewer shows it either
    // way.
    outcome.logError = verifier->getAuditLog(log, GpgME::Context::HtmlAuditLog);
    outcome.log = dataText(log);
    return outcome;
}

QWidget *auditLogPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    auto summary = new QLabel(QStringLiteral("Signing a text with your S/MIME certificate ..."), page);
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    layout->addWidget(summary);
    // The viewer is a dialog; here it is part of the page.
    auto viewer = new Vemo::AuditLogViewer(QString(), page);
    // Qt::Widget turns the dialog's window into a plain child widget, so the layout can hold it.
    viewer->setWindowFlags(Qt::Widget);
    layout->addWidget(viewer, 1);
    auto again = new QPushButton(QStringLiteral("Sign and check again"), page);
    layout->addWidget(again, 0, Qt::AlignLeft);

    // Disabling the button keeps one worker running at a time. The outcome is shared by the
    // worker's lambda and the finished handler, so it lives until both are gone.
    const auto run = [page, summary, viewer, again] {
        again->setEnabled(false);
        auto outcome = std::make_shared<Outcome>();
        QThread *worker = QThread::create([outcome] { *outcome = signAndVerify(); });
        // finished is emitted from the worker thread. The handler uses page as its context, so it
        // runs queued in the GUI thread and is dropped if the page is gone; deleteLater frees the
        // thread object.
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        QObject::connect(worker, &QThread::finished, page, [page, summary, viewer, again, outcome] {
            again->setEnabled(true);
            summary->setText(outcome->summary);
            viewer->setAuditLog(outcome->log);
            // The error box appears only when fetching the log failed yet some log text came back.
            if (outcome->logError.code() && !outcome->log.isEmpty()) {
                Vemo::MessageBox::error(page, outcome->summary, Vemo::AuditLogEntry(outcome->log, outcome->logError));
            }
        });
        worker->start();
    };
    QObject::connect(again, &QPushButton::clicked, page, run);
    // Runs once at construction, so the page opens with a result.
    run();
    return page;
}

// Registers from a static initialiser; position 50 places the page after those at 10 to 40.
const bool auditLog = Gallery::addDemoPage(50, QStringLiteral("audit-log"), QStringLiteral("Audit log"), auditLogPage);

} // namespace
