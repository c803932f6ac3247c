// Every nested modal path of the library, run while the object that opened the modal (its owner)
// or the owner's window is deleted, from a zero-delay timer that finds the modal: no sanitizer
// report (nothing of the deleted object is touched), the outcome a caller can still see (a cancel,
// where there is one), and no dialog left behind. Then the key resolver whose caller's window goes
// while it waits for the key cache's first listing.

#include <Vemo/config/cryptoconfigmodule.h>
#include <Vemo/filters/auditlogentry.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>
#include <Vemo/selection/keylistview.h>
#include <Vemo/selection/keyrequester.h>
#include <Vemo/selection/keyresolver.h>
#include <Vemo/selection/keyselectioncombo.h>
#include <Vemo/selection/keyselectiondialog.h>
#include <Vemo/selection/newkeyapprovaldialog.h>
#include <Vemo/widgets/auditlogviewer.h>
#include <Vemo/widgets/filenamerequester.h>
#include <Vemo/widgets/messagebox.h>
#include <Vemo/widgets/openpgpcertificatecreationdialog.h>

#include "support/cachedkeys.h"
#include "support/fakecryptoconfig.h"
#include "support/fixturekeys.h"
#include "support/scriptedkeylistjob.h"
#include "support/timefactor.h"
#include "support/withoutcache.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gpg-error.h>

#include <functional>
#include <memory>

using namespace Vemo;
using QGpgME::Testing::FakeCryptoConfig;

namespace {

// Milliseconds, scaled through scaledMs, used both for waiting on listings and for waiting until
// the deleter strikes.
constexpr int listingTimeout = 60000;
// The title a path's modal has when it is the open popup menu.
const QString popupMenu = QStringLiteral("(popup menu)");

// One nested modal path, built inside a window.
struct Path
{
    // The object whose code opens the modal.
    QPointer<QObject> owner;
    // Opens the modal as the user or the application does.
    std::function<void()> open;
    // The window title of the modal at which the victim goes.
    QString modal;
    // Answers modals that come up before it (true: answered).
    std::function<bool(QWidget *)> answerEarlier;
    // What a caller can see afterwards.
    std::function<QString()> outcome = [] { return QStringLiteral("returned"); };
};

// Deletes the victim once the path's modal is up: a zero-delay timer (a real one, which fires in
// every nested loop) looks at the active modal widget, or at the open popup menu.
class ModalDeleter : public QObject
{
public:
    // An interval of zero makes poll run on each pass of whichever event loop is running,
    // including the nested loop of a modal dialog.
    ModalDeleter(QObject *victim, const Path &path)
        : m_victim(victim), m_modal(path.modal), m_answerEarlier(path.answerEarlier)
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &ModalDeleter::poll);
        m_timer.start();
    }

    // Becomes true once the victim has been deleted. A test that never reaches this point times
    // out in its QTRY wait.
    bool struck() const { return m_struck; }

private:
    // A modal that does not match the expected title is passed to answerEarlier. Once answered it
    // is remembered, because it stays the active modal until its own loop ends, and answering it
    // twice would be wrong.
    void poll()
    {
        QWidget *const up
            = m_modal == popupMenu ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
        if (!up || !up->isVisible() || m_answered.contains(up)) {
            return;
        }
        // A popup path matches any QMenu, and every other path matches on the exact window title.
        if (m_modal == popupMenu ? !qobject_cast<QMenu *>(up) : up->windowTitle() != m_modal) {
            if (m_answerEarlier && m_answerEarlier(up)) {
                m_answered.push_back(up);
            }
            return;
        }
        // The timer is stopped before the deletion, so poll does not run again while the victim's
        // destructor spins events.
        m_timer.stop();
        m_struck = true;
        // The victim is often an ancestor of the modal, so the modal may be gone after the delete.
        // The QPointer shows whether it is.
        const QPointer<QWidget> modal(up);
        delete m_victim.data();
        // A menu without a parent stays up; the user dismisses it.
        if (modal && modal->isVisible()) {
            modal->close();
        }
    }

    // Deleting the data of a QPointer whose object is already gone deletes null, which does
    // nothing.
    QPointer<QObject> m_victim;
    QString m_modal;
    std::function<bool(QWidget *)> m_answerEarlier;
    // Held as QPointers, so a deleted dialog turns null and a new widget allocated at the same
    // address is not taken for one already answered.
    QList<QPointer<QWidget>> m_answered;
    QTimer m_timer;
    bool m_struck = false;
};

// Matches the text exactly, "&" mnemonics included, which is why callers pass "&Reread Keys".
// Returns nullptr when nothing matches.
QPushButton *buttonWithText(const QWidget &parent, const QString &text)
{
    for (QPushButton *button : parent.findChildren<QPushButton *>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Each entry gives the class name and the title, so a failing comparison names the dialog that was
// left behind.
QStringList openDialogs()
{
    QStringList result;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(widget) && widget->isVisible()) {
            result << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->windowTitle();
        }
    }
    return result;
}

// No emission of the spied signal is read as a cancel.
QString cancelledIfEmpty(const QSignalSpy &spy)
{
    return spy.isEmpty() ? QStringLiteral("cancelled") : QStringLiteral("changed");
}

// The requester's answer, kept apart from the requester, which may be gone when it comes.
class RecordingRequester : public FileNameRequester
{
public:
    using FileNameRequester::FileNameRequester;
    // The outcome lambda keeps its own copy of this pointer, so the answer can still be read after
    // the requester has been deleted.
    std::shared_ptr<QString> answer = std::make_shared<QString>(QStringLiteral("not asked"));

    // The base call runs a nested file dialog, during which this requester may be deleted. The
    // answer is therefore written through a local copy of the pointer, without touching the
    // object's members.
    QString requestFileName() override
    {
        const std::shared_ptr<QString> store = answer;
        const QString name = FileNameRequester::requestFileName();
        *store = name.isEmpty() ? QStringLiteral("cancelled") : name;
        return name;
    }
};

// Code 0 and an empty text by default, so auditLog(0) is an entry with no log and no error.
AuditLogEntry auditLog(int code, const QString &text = {})
{
    return AuditLogEntry(text, GpgME::Error::fromCode(gpg_err_code_t(code)));
}

// The text the viewers open with: the viewer save path writes it, and the message box with a log
// offers it.
const QString sampleLog = QStringLiteral("<div><b>Data verification</b> succeeded</div>");

} // namespace

class ModalOwnersTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<KeyCache> m_cache;
    // Holds the requesters' default file and, for one path, serves as an empty PATH in which no
    // program can be found.
    QTemporaryDir m_dir;
    // What the rows build besides the owner, dropped after each row.
    std::unique_ptr<FakeCryptoConfig> m_config;
    // Replaced for each row by scriptBackends, and reset in cleanup only after the overrides have
    // been cleared.
    std::unique_ptr<Test::ScriptedBackend> m_openpgp;
    std::unique_ptr<Test::ScriptedBackend> m_smime;
    // The application's, not the window's; the row may delete it.
    QPointer<KeyResolver> m_resolver;

    // Each backend answers key listings from its script. The overrides send every later OpenPGP
    // and CMS job to the matching backend.
    void scriptBackends(std::vector<Test::KeyListScript> openpgp, std::vector<Test::KeyListScript> smime)
    {
        m_openpgp = std::make_unique<Test::ScriptedBackend>(std::move(openpgp));
        m_smime = std::make_unique<Test::ScriptedBackend>(std::move(smime));
        QGpgME::Testing::setBackendOverride(GpgME::OpenPGP, m_openpgp.get());
        QGpgME::Testing::setBackendOverride(GpgME::CMS, m_smime.get());
    }

    // A single script listing one fixture key, optionally ending with GPG_ERR_INV_ENGINE and
    // optionally marked as truncated.
    static std::vector<Test::KeyListScript> listing(const QString &role, bool failed = false, bool truncated = false)
    {
        return {{{Test::fixtureKey(role)}, failed ? GpgME::Error::fromCode(GPG_ERR_INV_ENGINE) : GpgME::Error(),
            truncated}};
    }

    // Directory mode filters on folders, and "open" accepts only existing files. The expected
    // modal title is taken from the mode.
    Path fileNameRequester(QWidget *window, const QString &mode)
    {
        auto requester = new RecordingRequester(mode == QLatin1String("directory") ? QDir::Dirs : QDir::Files, window);
        requester->setExistingOnly(mode == QLatin1String("open"));
        requester->setFileName(m_dir.filePath(QStringLiteral("out.pem")));
        Path path;
        path.owner = requester;
        path.open = [requester] { requester->findChild<QToolButton *>(QStringLiteral("button"))->click(); };
        path.modal = mode == QLatin1String("open") ? QStringLiteral("Open")
            : mode == QLatin1String("save")        ? QStringLiteral("Save As")
                                                   : QStringLiteral("Find Directory");
        // Reads "not asked" if no dialog ran, and "cancelled" if the dialog returned an empty
        // name.
        path.outcome = [answer = requester->answer] { return *answer; };
        return path;
    }

    // The viewer is a child of the window, so "window goes" deletes the viewer together with its
    // running save.
    Path auditLogViewerSave(QWidget *window, bool failing)
    {
        auto viewer = new AuditLogViewer(sampleLog, window);
        viewer->show();
        Path path;
        path.owner = viewer;
        path.open = [viewer] { viewer->findChild<QPushButton *>(QStringLiteral("saveAsBtn"))->click(); };
        path.modal = QStringLiteral("Choose File to Save GnuPG Audit Log to");
        if (failing) {
            // A folder that does not exist: the save fails and says so.
            const QString target = m_dir.filePath(QStringLiteral("missing/log.html"));
            // The file dialog comes up before the error box, so it is answered here. Returning
            // true stops poll from answering it a second time.
            path.answerEarlier = [target](QWidget *modal) {
                auto fileDialog = qobject_cast<QFileDialog *>(modal);
                if (!fileDialog) {
                    return false;
                }
                // The file dialog would refuse the missing folder; the name goes in as typed.
                fileDialog->setOption(QFileDialog::DontConfirmOverwrite);
                fileDialog->selectFile(target);
                QMetaObject::invokeMethod(fileDialog, "done", Q_ARG(int, QDialog::Accepted));
                return true;
            };
            path.modal = QStringLiteral("File Save Error");
        }
        // Counts files matching "gnupg-audit-log-*" in the documents folder.
        path.outcome = [] {
            const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
            return documents.entryList({QStringLiteral("gnupg-audit-log-*")}, QDir::Files).isEmpty()
                ? QStringLiteral("nothing saved")
                : QStringLiteral("saved");
        };
        return path;
    }

    Path messageBox(QWidget *window, const QString &kind)
    {
        // A plain child of the window stands in as the owner that the box is opened for.
        auto owner = new QWidget(window);
        Path path;
        path.owner = owner;
        if (kind == QLatin1String("with log")) {
            path.open = [owner] { MessageBox::information(owner, QStringLiteral("Done."), auditLog(0, sampleLog)); };
            path.modal = QStringLiteral("Information");
        } else if (kind == QLatin1String("without log")) {
            path.open = [owner] { MessageBox::error(owner, QStringLiteral("It failed."), auditLog(0)); };
            path.modal = QStringLiteral("Error");
        } else if (kind == QLatin1String("explained")) {
            path.open = [owner] { AuditLogViewer::showAuditLog(owner, auditLog(GPG_ERR_GENERAL), QString()); };
            path.modal = QStringLiteral("GnuPG Audit Log Error");
        } else {
            // The box set up for the caller: its button explains in a box of its own.
            path.open = [owner] {
                QDialog *box = MessageBox::createAndShow(owner, QDialogButtonBox::Ok, QMessageBox::Critical,
                    QStringLiteral("It failed."), auditLog(GPG_ERR_GENERAL), QStringLiteral("Failed"));
                buttonWithText(*box, QStringLiteral("Diagnostics"))->click();
            };
            path.modal = QStringLiteral("GnuPG Audit Log Error");
        }
        // Any top-level viewer, visible or not, counts as a log shown.
        path.outcome = [] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<AuditLogViewer *>(widget)) {
                    return QStringLiteral("log shown");
                }
            }
            return QStringLiteral("no log");
        };
        return path;
    }

    Path ldapServerList(QWidget *window)
    {
        // One LDAP URL entry gives the module something to edit. The config outlives the module
        // until cleanup.
        m_config = std::make_unique<FakeCryptoConfig>();
        m_config->addEntry(QStringLiteral("dirmngr"), QStringLiteral("LDAP"), QStringLiteral("ldapserver"),
            QGpgME::CryptoConfigEntry::ArgType_LDAPURL, true, QStringList {QStringLiteral("h1.example:389::::")});
        auto module = new CryptoConfigModule(m_config.get(), window);
        auto changed = std::make_shared<QSignalSpy>(module, &CryptoConfigModule::changed);
        Path path;
        path.owner = module;
        path.open = [module] { buttonWithText(*module, QStringLiteral("Edit..."))->click(); };
        path.modal = QStringLiteral("Configure Directory Services");
        path.outcome = [changed] { return cancelledIfEmpty(*changed); };
        return path;
    }

    // The resolver has no parent, so "window goes" leaves it alive and cleanup deletes it.
    Path approvalDialog(QWidget *window)
    {
        m_resolver = new KeyResolver(true, true, GpgME::OpenPGP, false);
        m_resolver->setSender(QStringLiteral("alice@example.org"));
        m_resolver->setRecipients({QStringLiteral("bob@example.net")});
        auto resolved = std::make_shared<QSignalSpy>(m_resolver.data(), &KeyResolver::keysResolved);
        Path path;
        path.owner = m_resolver;
        path.open = [this, window] { m_resolver->start(true, window); };
        path.modal = QStringLiteral("Security approval");
        // A single keysResolved(false, false) is read as a cancel. Anything else is reported by
        // its count, so an extra emission fails the row.
        path.outcome = [resolved] {
            if (resolved->isEmpty()) {
                return QStringLiteral("no signal");
            }
            if (resolved->size() == 1 && resolved->at(0) == QList<QVariant> {false, false}) {
                return QStringLiteral("cancelled");
            }
            return QStringLiteral("%1 signals").arg(resolved->size());
        };
        return path;
    }

    // A key generation that failed to start, then OK with another choice: the error box.
    Path approvalDialogError(QWidget *window)
    {
        KeyResolver::Solution preferred;
        preferred.protocol = GpgME::OpenPGP;
        auto dialog = new NewKeyApprovalDialog(false, true, QStringLiteral("nokey@example.org"), preferred,
            KeyResolver::Solution(), false, GpgME::OpenPGP, window);
        dialog->show();
        Path path;
        path.owner = dialog;
        path.open = [dialog] {
            QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
            // The OK button reads "Generate" once the dialog has found no key for the address.
            // Waiting for that keeps the first click from being taken for a plain OK.
            QTRY_COMPARE_WITH_TIMEOUT(ok->text(), QStringLiteral("Generate"), Vemo::Test::scaledMs(listingTimeout));
            // The next job fails to start, so the first click makes the generation fail.
            QGpgME::Testing::failNextJobStart(GpgME::Error::fromCode(GPG_ERR_INV_ENGINE));
            ok->click();
            // The second click happens only after the progress dialogs have closed. Choosing not
            // to sign then leads OK to the error box.
            QTRY_VERIFY_WITH_TIMEOUT(
                dialog->findChildren<QProgressDialog *>().isEmpty(), Vemo::Test::scaledMs(listingTimeout));
            auto signing = dialog->findChild<KeySelectionCombo *>(QStringLiteral("signing key"));
            signing->setCurrentIndex(signing->findText(QStringLiteral("Do not sign this email")));
            ok->click();
        };
        path.modal = QStringLiteral("Operation Failed");
        return path;
    }

    Path selectionDialog(QWidget *window, const QString &box)
    {
        // "start fails" installs no script because its failure comes from failNextJobStart. The
        // dialog's own first listing still has to run, through the default backends.
        if (box == QLatin1String("error result")) {
            scriptBackends(listing(QStringLiteral("other-1"), true), listing(QStringLiteral("x509-leaf")));
        } else if (box == QLatin1String("truncated")) {
            scriptBackends(
                listing(QStringLiteral("other-1"), false, true), listing(QStringLiteral("x509-leaf"), false, true));
        } else if (box != QLatin1String("start fails")) {
            scriptBackends(listing(QStringLiteral("other-1")), listing(QStringLiteral("x509-leaf")));
        }
        auto dialog = new KeySelectionDialog(QStringLiteral("Pick"), QString(), std::vector<GpgME::Key>(),
            KeySelectionDialog::AllKeys, false, false, window, false);
        dialog->show();
        KeyListView *const view = dialog->findChild<KeyListView *>(QStringLiteral("mKeyListView"));
        // Waits until the first listing has filled an enabled view, so each action runs against a
        // settled dialog.
        const auto listed = [view] {
            QTRY_VERIFY_WITH_TIMEOUT(
                view->isEnabled() && view->topLevelItemCount() > 0, Vemo::Test::scaledMs(listingTimeout));
        };
        Path path;
        path.owner = dialog;
        // For the error and truncated rows, the box comes from the listing started by the
        // constructor, so opening needs no action.
        path.open = [] { };
        path.modal = box == QLatin1String("truncated") ? QStringLiteral("Key List Result")
                                                       : QStringLiteral("Key Listing Failed");
        if (box == QLatin1String("start fails")) {
            path.open = [dialog, listed] {
                listed();
                QGpgME::Testing::failNextJobStart(GpgME::Error::fromCode(GPG_ERR_INV_ENGINE));
                buttonWithText(*dialog, QStringLiteral("&Reread Keys"))->click();
            };
        } else if (box == QLatin1String("certificate manager missing")) {
            path.open = [this, dialog, listed] {
                listed();
                // With PATH pointing at the empty temporary folder, the manager program cannot be
                // found. The test restores PATH afterwards.
                qputenv("PATH", QFile::encodeName(m_dir.path()));
                buttonWithText(*dialog, QStringLiteral("&Start Certificate Manager"))->click();
            };
            path.modal = QStringLiteral("Certificate Manager Error");
        } else if (box == QLatin1String("context menu")) {
            path.open = [view, listed] {
                listed();
                // The event is sent at the centre of the first row, in viewport coordinates, and
                // carries the matching global position.
                const QPoint pos = view->visualItemRect(view->topLevelItem(0)).center();
                QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
                QApplication::sendEvent(view->viewport(), &event);
            };
            path.modal = popupMenu;
        }
        return path;
    }

    Path keyRequester(QWidget *window, const QString &box)
    {
        // Setting these fingerprints makes the requester list the two fixture keys.
        const QStringList fingerprints {QString::fromLatin1(Test::fingerprint(QStringLiteral("other-1"))),
            QString::fromLatin1(Test::fingerprint(QStringLiteral("x509-leaf")))};
        if (box == QLatin1String("no key-list job")) {
            // Empty scripts give the backends nothing to run for the listing.
            scriptBackends({}, {});
        } else if (box == QLatin1String("error result")) {
            scriptBackends(listing(QStringLiteral("other-1"), true), listing(QStringLiteral("x509-leaf")));
        } else if (box != QLatin1String("start fails")) {
            scriptBackends(listing(QStringLiteral("other-1")), listing(QStringLiteral("x509-leaf")));
        }
        // The parent-only requester has no mask, so its selection dialog lists nothing and says so
        // while it is being built.
        KeyRequester *requester = box == QLatin1String("selection dialog's box")
            ? new EncryptionKeyRequester(window)
            : new EncryptionKeyRequester(true, 3, window, false, false);
        // An emission of changed would mean a key was picked, which is why an empty spy reads as a
        // cancel.
        auto changed = std::make_shared<QSignalSpy>(requester, &KeyRequester::changed);
        Path path;
        path.owner = requester;
        path.modal = QStringLiteral("Key Listing Failed");
        // Both selection rows open through the requester's button. Only the first waits for the
        // selection dialog itself, and the other for the box that dialog raises.
        if (box == QLatin1String("selection dialog") || box == QLatin1String("selection dialog's box")) {
            path.open = [requester] { requester->dialogButton()->click(); };
            if (box == QLatin1String("selection dialog")) {
                path.modal = QStringLiteral("Key Selection");
            }
            path.outcome = [changed] { return cancelledIfEmpty(*changed); };
        } else {
            // The box is the listing's failure box, raised by setFingerprints through its key
            // listing.
            path.open = [requester, fingerprints, box] {
                if (box == QLatin1String("start fails")) {
                    QGpgME::Testing::failNextJobStart(GpgME::Error::fromCode(GPG_ERR_INV_ENGINE));
                }
                requester->setFingerprints(fingerprints);
            };
        }
        return path;
    }

    Path certificateCreation(QWidget *window)
    {
        auto dialog = new OpenPGPCertificateCreationDialog(window);
        dialog->show();
        Path path;
        path.owner = dialog;
        // Pressing OK on the untouched form raises the "Error" box about the input.
        path.open = [dialog] { dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click(); };
        path.modal = QStringLiteral("Error");
        return path;
    }

    // A name is read as "kind: detail", and the detail picks the variant. An unknown name returns
    // a Path with no owner, which fails the row's QVERIFY.
    Path build(const QString &name, QWidget *window)
    {
        const QString detail = name.section(QStringLiteral(": "), 1);
        if (name.startsWith(QLatin1String("file name requester"))) {
            return fileNameRequester(window, detail);
        }
        if (name.startsWith(QLatin1String("audit-log viewer"))) {
            return auditLogViewerSave(window, detail == QLatin1String("save error"));
        }
        if (name.startsWith(QLatin1String("message box"))) {
            return messageBox(window, detail);
        }
        if (name == QLatin1String("LDAP server list")) {
            return ldapServerList(window);
        }
        if (name == QLatin1String("approval dialog")) {
            return approvalDialog(window);
        }
        if (name == QLatin1String("approval dialog: error box")) {
            return approvalDialogError(window);
        }
        if (name.startsWith(QLatin1String("selection dialog"))) {
            return selectionDialog(window, detail);
        }
        if (name.startsWith(QLatin1String("key requester"))) {
            return keyRequester(window, detail);
        }
        if (name == QLatin1String("certificate creation: input errors")) {
            return certificateCreation(window);
        }
        qWarning() << "no such path" << name;
        return {};
    }

private Q_SLOTS:
    // Registered before any signal carries keys through a queued connection or a QSignalSpy.
    void initTestCase()
    {
        qRegisterMetaType<GpgME::Key>();
        QVERIFY(m_dir.isValid());
        // The approval dialog's combos look keys up in a cache that has listed.
        m_cache = Test::fillKeyCache(Test::fixtureKeys());
    }

    // The resolver goes first, so none of its jobs are started after the wait. Jobs must be
    // finished before the overrides are reset, and the backends destroyed after that.
    void cleanup()
    {
        delete m_resolver.data();
        QTRY_COMPARE_WITH_TIMEOUT(QGpgME::Testing::runningJobCount(), 0, Vemo::Test::scaledMs(30000));
        QGpgME::Testing::resetAll();
        m_openpgp.reset();
        m_smime.reset();
        // Deletions deferred by the row run before the config goes, so whatever they still use
        // remains valid.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_config.reset();
    }

    void cleanupTestCase() { Test::emptyKeyCache(m_cache); }

    void ownerOrWindowGoesWhileTheModalRuns_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windowGoes");
        QTest::addColumn<QString>("outcome");

        const struct
        {
            const char *path;
            const char *ownerGoes;
            const char *windowGoes;
        } paths[] = {
            {"file name requester: open", "cancelled", "cancelled"},
            {"file name requester: save", "cancelled", "cancelled"},
            {"file name requester: directory", "cancelled", "cancelled"},
            {"audit-log viewer: save", "nothing saved", "nothing saved"},
            {"audit-log viewer: save error", "nothing saved", "nothing saved"},
            {"message box: with log", "no log", "no log"},
            {"message box: without log", "no log", "no log"},
            {"message box: explained", "no log", "no log"},
            {"message box: set-up box explains", "no log", "no log"},
            {"LDAP server list", "cancelled", "cancelled"},
            // The resolver is gone with its dialog, or tells of the dialog that went with the window.
            {"approval dialog", "no signal", "cancelled"},
            {"approval dialog: error box", "returned", "returned"},
            {"selection dialog: start fails", "returned", "returned"},
            {"selection dialog: error result", "returned", "returned"},
            {"selection dialog: truncated", "returned", "returned"},
            {"selection dialog: certificate manager missing", "returned", "returned"},
            {"selection dialog: context menu", "returned", "returned"},
            {"key requester: no key-list job", "returned", "returned"},
            {"key requester: start fails", "returned", "returned"},
            {"key requester: error result", "returned", "returned"},
            {"key requester: selection dialog", "cancelled", "cancelled"},
            {"key requester: selection dialog's box", "cancelled", "cancelled"},
            {"certificate creation: input errors", "returned", "returned"},
        };
        // Every path runs twice: once the owner is deleted, and once the window holding it.
        for (const auto &row : paths) {
            QTest::addRow("%s, owner goes", row.path) << QString::fromLatin1(row.path) << false << row.ownerGoes;
            QTest::addRow("%s, window goes", row.path) << QString::fromLatin1(row.path) << true << row.windowGoes;
        }
    }

    void ownerOrWindowGoesWhileTheModalRuns()
    {
        QFETCH(QString, path);
        QFETCH(bool, windowGoes);
        QFETCH(QString, outcome);

        // Saved because the certificate manager row replaces PATH.
        const QByteArray savedPath = qgetenv("PATH");
        auto window = new QWidget;
        const QPointer<QWidget> windowGuard(window);
        window->resize(400, 300);
        window->show();
        // The path is built inside a shown window, so its modals have a real window to be modal
        // to.
        const Path built = build(path, window);
        QVERIFY(built.owner);
        // The window is a QWidget owned by no one, so deleting it takes with it the owner and
        // whatever the owner opened.
        const QPointer<QObject> victim = windowGoes ? window : built.owner.data();

        // Constructed before open(), so its timer is already running inside the nested loop that
        // open() starts.
        ModalDeleter deleter(victim, built);
        built.open();
        // QTRY and QVERIFY inside the open lambdas only return from the lambda, so a failure there
        // is caught here.
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(deleter.struck(), Vemo::Test::scaledMs(listingTimeout));
        // The victim must be truly gone, not merely hidden, when the outcome is checked.
        QVERIFY(victim.isNull());
        // Polled because some outcomes, such as a save or a resolver's signal, arrive after the
        // modal has ended.
        QTRY_COMPARE_WITH_TIMEOUT(built.outcome(), outcome, Vemo::Test::scaledMs(30000));

        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Deferred deletions are flushed first, so a dialog that is only pending deletion is not
        // counted as left behind.
        QCOMPARE(openDialogs(), QStringList());
        // Rows where only the owner went still have the window, which is deleted here. In the
        // other rows the guard is null.
        delete windowGuard.data();
        qputenv("PATH", savedPath);
    }

    // The resolution waits for the cache's first listing, and the caller's window goes meanwhile:
    // nobody is left to approve, so the resolution ends as cancelled, once, without a dialog.
    void resolverWindowGoesWhileTheCacheLists()
    {
        // The key cache is removed while this scope lasts, so the resolver has to wait for a fresh
        // first listing.
        const Test::WithoutCache without(m_cache, Test::fixtureKeys());
        QVERIFY(without.noCacheAlive());
        KeyResolver resolver(true, true, GpgME::OpenPGP, false);
        resolver.setSender(QStringLiteral("alice@example.org"));
        resolver.setRecipients({QStringLiteral("bob@example.net")});
        QVERIFY(!KeyCache::instance()->initialized());
        QSignalSpy resolved(&resolver, &KeyResolver::keysResolved);
        auto window = new QWidget;
        // The window goes on the first event loop pass, while the resolver is still waiting for
        // that listing.
        QTimer::singleShot(0, window, [window] { delete window; });
        resolver.start(true, window);
        QTRY_COMPARE_WITH_TIMEOUT(resolved.size(), 1, Vemo::Test::scaledMs(30000));
        QCOMPARE(resolved.at(0), (QList<QVariant> {false, false}));
        // The short wait gives a second keysResolved time to arrive, and the next comparison would
        // catch it.
        QTest::qWait(Vemo::Test::scaledMs(50));
        QCOMPARE(resolved.size(), 1);
        QCOMPARE(openDialogs(), QStringList());
    }
};

QTEST_MAIN(ModalOwnersTest)
#include "tst_modalowners.moc"
