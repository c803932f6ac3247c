// An application may keep any object of the library in a static holder: a `static
// std::unique_ptr`, a Q_GLOBAL_STATIC or a function-local static singleton. Such an object is
// destroyed after main() has returned, after the application object, and before or after the
// library's own process-wide objects, depending on which was made first. Every object must go
// cleanly in every such order.
//
// The test starts this program again once per class and holder kind. The child keeps two objects
// of the class: one in a holder made before the application object (so destroyed after everything
// the library makes later) and one in a holder made after it, with the object. It drives both (the
// key cache lists the real engine's keys of a home of the child's own, widgets are shown, dialogs
// open) and returns from main(). The child must exit with 0 and without a sanitizer's report.

#include <Vemo/config/cryptoconfigmodule.h>
#include <Vemo/config/directoryserviceswidget.h>
#include <Vemo/config/dnattributeorderconfigwidget.h>
#include <Vemo/config/editdirectoryservicedialog.h>
#include <Vemo/config/keyserverconfig.h>
#include <Vemo/config/readerportselection.h>
#include <Vemo/engine/checksumdefinition.h>
#include <Vemo/engine/defaultkeygenerationjob.h>
#include <Vemo/engine/filesystemwatcher.h>
#include <Vemo/filters/defaultkeyfilter.h>
#include <Vemo/filters/expirychecker.h>
#include <Vemo/filters/expirycheckersettings.h>
#include <Vemo/filters/keyfiltermodel.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycacheautorefreshsuspension.h>
#include <Vemo/keycache/keygroupconfig.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvconfigskeleton.h>
#include <Vemo/platform/tvdatecombobox.h>
#include <Vemo/platform/tvpasswordlineedit.h>
#include <Vemo/platform/tvrearrangecolumnsproxymodel.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/keylistjob.h>
#include <Vemo/qgpgme/listallkeysjob.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/qgpgme/quickjob.h>
#include <Vemo/selection/keyapprovaldialog.h>
#include <Vemo/selection/keylistview.h>
#include <Vemo/selection/keyrequester.h>
#include <Vemo/selection/keyresolver.h>
#include <Vemo/selection/keyresolvercore.h>
#include <Vemo/selection/keyselectioncombo.h>
#include <Vemo/selection/keyselectiondialog.h>
#include <Vemo/selection/newkeyapprovaldialog.h>
#include <Vemo/selection/useridselectioncombo.h>
#include <Vemo/widgets/applicationpalettewatcher.h>
#include <Vemo/widgets/auditlogviewer.h>
#include <Vemo/widgets/errorlabel.h>
#include <Vemo/widgets/filenamerequester.h>
#include <Vemo/widgets/nameandemailwidget.h>
#include <Vemo/widgets/openpgpcertificatecreationdialog.h>
#include <Vemo/widgets/progressbar.h>
#include <Vemo/widgets/progressdialog.h>
#include <Vemo/widgets/treeview.h>
#include <Vemo/widgets/treewidget.h>

#include "support/fixturekeys.h"
#include "support/gnupghome.h"
#include "support/timefactor.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGlobalStatic>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

using namespace Vemo;

namespace {

// --- What a child holds ---------------------------------------------------------------------

// An object of any kind, owned the way the library hands it out (a widget by a unique pointer,
// the key cache by its shared pointer).
struct Held
{
    // The virtual destructor lets a std::unique_ptr<Held> destroy any HeldPointer<Pointer> through
    // the base. One member type can therefore hold objects of unrelated types, and destroying the
    // holder also destroys the pointer it wraps.
    virtual ~Held() = default;
};

// Wraps a pointer of any kind: a unique pointer, a shared pointer, or a pair of shared pointers.
// When the holder's unique_ptr<Held> is reset or destroyed, the wrapped pointer ends too,
// releasing the object or one reference to it.
template<typename Pointer>
struct HeldPointer final : Held
{
    explicit HeldPointer(Pointer p) : pointer(std::move(p)) { }
    Pointer pointer;
};

template<typename Pointer>
std::unique_ptr<Held> hold(Pointer pointer)
{
    // The pointer is moved in, so a unique pointer hands over ownership and a shared pointer hands
    // over its reference without taking another.
    return std::make_unique<HeldPointer<Pointer>>(std::move(pointer));
}

// Runs the event loop until done() holds; false after the time limit.
bool waitUntil(const std::function<bool()> &done, int milliseconds = 60000)
{
    // done() is checked before the deadline. A condition that already holds therefore returns true
    // at once, and the deadline is only looked at between polls.
    const QDeadlineTimer deadline(Vemo::Test::scaledMs(milliseconds));
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Events are processed in slices of at most 20 ms while polling. This delivers the
        // library's queued work, such as listing results and show events, that done() is waiting
        // on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5); // not scaled: a step of a poll bounded by the deadline above
    }
    return true;
}

// Processes events for a fixed scaled 200 ms and never ends early. Unlike waitUntil it has no
// condition; it only gives deferred and queued work time to run.
void settle()
{
    const QDeadlineTimer deadline(Vemo::Test::scaledMs(200));
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The key cache's own flag. Several drives and ready checks use it to mean that the engine's
// listing has finished.
bool cacheListed()
{
    return KeyCache::instance()->initialized();
}

// Whether Alt+S, pressed in the key list, moves the focus to the dialog's search field. The child
// shows two dialogs: this one is made the active window first, as a user would click it. The
// Start Certificate Manager button shares Alt+S: Qt then moves the focus between the two at each
// press, so one of two presses reaches the field.
bool mnemonicFocusesSearch(KeySelectionDialog *dialog)
{
    // findChild returns the first match, so the dialog's first QLineEdit is taken as the search
    // field and its first KeyListView as the list.
    auto *const list = dialog->findChild<KeyListView *>();
    auto *const search = dialog->findChild<QLineEdit *>();
    dialog->raise();
    dialog->activateWindow();
    // Alt+S is only tried once the dialog is the active window and a line edit exists. Otherwise
    // the check fails after at most 5000 ms.
    if (!search || !waitUntil([dialog] { return QApplication::activeWindow() == dialog; }, 5000)) {
        return false;
    }
    // The presses start from the key list. If the field then has the focus, the mnemonic moved it
    // there; the field did not have it already.
    list->setFocus();
    if (!waitUntil([list] { return list->hasFocus(); }, 5000)) {
        return false;
    }
    // At most two presses, and the loop stops as soon as the field has the focus. With the shared
    // mnemonic, the first press may land on the button and the second on the field. Each press
    // goes to the current focus widget.
    for (int press = 0; press < 2 && !search->hasFocus(); ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    }
    return search->hasFocus();
}

// Three fixture keys in a fixed order. Callers use front() (own-ed25519) as the signing key and
// at(1) (other-1) as the recipient's key.
std::vector<GpgME::Key> someKeys()
{
    return {Test::fixtureKey(QStringLiteral("own-ed25519")), Test::fixtureKey(QStringLiteral("other-1")),
        Test::fixtureKey(QStringLiteral("x509-leaf"))};
}

// An object made and what drives it once both objects of the child exist: an empty text when it
// went as expected, else what went wrong.
struct Made
{
    // Owns the object; makeHeld moves it into a holder.
    std::unique_ptr<Held> held;
    // May be empty. makeHeld does not queue an empty drive, so such a subject is only made and
    // later destroyed.
    std::function<QString()> drive;
};

template<typename Widget>
Made shownWidget(std::unique_ptr<Widget> widget, std::function<bool(Widget *)> ready = {})
{
    // The raw pointer is taken before the unique pointer moves into hold(). The object stays at
    // the same address, so the drive can still reach it while the holder owns it.
    Widget *w = widget.get();
    // The drive shows the widget. If a ready check was given, it polls that check for up to the
    // waitUntil default of 60000 ms; with no check it succeeds right after show().
    return {hold(std::move(widget)), [w, ready] {
                w->show();
                if (ready && !waitUntil([w, ready] { return ready(w); })) {
                    return QStringLiteral("not ready in time");
                }
                return QString();
            }};
}

// A minimal column strategy: column 0 is titled Name and the others have no title. Every column's
// text, and its accessible text, is the key's first user ID.
class TextColumns : public KeyListView::ColumnStrategy
{
public:
    QString title(int column) const override { return column == 0 ? QStringLiteral("Name") : QString(); }
    QString text(const GpgME::Key &key, int) const override { return QString::fromUtf8(key.userID(0).id()); }
    QString accessibleText(const GpgME::Key &key, int column) const override { return text(key, column); }
};

KeyResolver::Solution solutionOf(const std::vector<GpgME::Key> &keys)
{
    KeyResolver::Solution solution;
    solution.protocol = GpgME::OpenPGP;
    solution.signingKeys = {keys.front()};
    solution.encryptionKeys.insert(QStringLiteral("bob@example.net"), {keys.at(1)});
    return solution;
}

struct Subject
{
    // Bit flags, tested with &. With Engine, the parent gives the child a copy of the fixture
    // home; with Nothing, the child gets an empty home.
    enum Needs {
        Nothing = 0,
        // An engine home with the fixture's keys.
        Engine = 1,
    };
    // Matched with strcmp against the child's argument and used in the test row's name.
    // findSubject returns the first match, so a repeated name would make the later entry
    // unreachable.
    const char *name;
    int needs;
    std::function<Made()> make;
};

// Every public class that owns or follows the key cache, a model or other process-wide state of
// the library (configuration, jobs, the engine's configuration).
const std::vector<Subject> &subjects()
{
    // A function-local static built on the first call, in the parent for the data rows and in the
    // child for findSubject. The make lambdas run only in the child.
    static const std::vector<Subject> list = {
        {"KeyCache", Subject::Engine,
            [] {
                // The holder keeps its own shared reference to the cache. When the cache goes then
                // depends on the holder's destruction as well as on the library's references.
                const std::shared_ptr<const KeyCache> cache = KeyCache::instance();
                return Made {hold(cache), [] {
                                 // Starts a listing, then waits until the cache reports itself
                                 // initialized.
                                 KeyCache::mutableInstance()->startKeyListing();
                                 return waitUntil(cacheListed) ? QString() : QStringLiteral("no listing");
                             }};
            }},
        {"KeyCacheWithGroupsAndWatcher", Subject::Engine,
            [] {
                const std::shared_ptr<KeyCache> cache = KeyCache::mutableInstance();
                // Groups are enabled and read from a groups file in the application's config
                // location. A watcher on the GNUPGHOME directory is added, so the cache also
                // follows changes there.
                cache->setGroupsEnabled(true);
                cache->setGroupConfig(std::make_shared<KeyGroupConfig>(
                    QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/groups")));
                auto watcher = std::make_shared<FileSystemWatcher>();
                watcher->addPath(QString::fromLocal8Bit(qgetenv("GNUPGHOME")));
                cache->addFileSystemWatcher(watcher);
                // The pair holds the cache and the watcher. A pair destroys second before first,
                // so the watcher reference goes before the cache reference.
                return Made {hold(std::pair(std::shared_ptr<const KeyCache>(cache), watcher)), [] {
                                 KeyCache::mutableInstance()->reload();
                                 return waitUntil(cacheListed) ? QString() : QStringLiteral("no listing");
                             }};
            }},
        {"KeyCacheAutoRefreshSuspension", Subject::Engine,
            [] {
                const std::shared_ptr<KeyCache> cache = KeyCache::mutableInstance();
                // The pair holds the cache and the suspension returned by suspendAutoRefresh().
                // The suspension, as second, is destroyed before the cache reference.
                return Made {hold(std::pair(std::shared_ptr<const KeyCache>(cache), cache->suspendAutoRefresh())), [] {
                                 KeyCache::mutableInstance()->startKeyListing();
                                 return waitUntil(cacheListed) ? QString() : QStringLiteral("no listing");
                             }};
            }},
        {"KeySelectionCombo", Subject::Engine,
            [] {
                // The default key is set by own-ed25519's fingerprint. Ready means the listing is
                // done and the combo has more than one entry.
                auto combo = std::make_unique<KeySelectionCombo>(false);
                combo->setDefaultKey(QString::fromLatin1(Test::fingerprint(QStringLiteral("own-ed25519"))));
                return shownWidget<KeySelectionCombo>(
                    std::move(combo), [](KeySelectionCombo *c) { return cacheListed() && c->count() > 1; });
            }},
        {"UserIDSelectionCombo", Subject::Engine,
            [] {
                return shownWidget<UserIDSelectionCombo>(std::make_unique<UserIDSelectionCombo>(false),
                    [](UserIDSelectionCombo *) { return cacheListed(); });
            }},
        // Its search label's mnemonic is a shortcut of the application: it works while the
        // application lives and is let go in time when the dialog goes after the application.
        {"KeySelectionDialog", Subject::Engine,
            [] {
                // Ready means the dialog's key list shows at least one top-level item.
                auto dialog = std::make_unique<KeySelectionDialog>(QStringLiteral("Keys"), QStringLiteral("Pick one"),
                    QString(), KeySelectionDialog::AllKeys, false, false, nullptr, false);
                KeySelectionDialog *const d = dialog.get();
                Made made = shownWidget<KeySelectionDialog>(std::move(dialog),
                    [](KeySelectionDialog *d) { return d->findChild<KeyListView *>()->topLevelItemCount() > 0; });
                // Wraps the plain drive. The mnemonic check runs only when showing succeeded, and
                // the first failure is the one reported.
                made.drive = [d, shown = std::move(made.drive)] {
                    const QString failure = shown();
                    if (failure.isEmpty() && !mnemonicFocusesSearch(d)) {
                        return QStringLiteral("Alt+S does not focus the search field");
                    }
                    return failure;
                };
                return made;
            }},
        {"KeyListView", Subject::Engine,
            [] {
                // Keys are added directly rather than from the cache, so ready only needs an item
                // to exist.
                auto view = std::make_unique<KeyListView>(new TextColumns);
                for (const GpgME::Key &key : someKeys()) {
                    view->slotAddKey(key);
                }
                return shownWidget<KeyListView>(
                    std::move(view), [](KeyListView *v) { return v->topLevelItemCount() > 0; });
            }},
        {"KeyApprovalDialog", Subject::Engine,
            [] {
                const std::vector<GpgME::Key> keys = someKeys();
                return shownWidget(std::make_unique<KeyApprovalDialog>(
                    std::vector<KeyApprovalDialog::Item> {{QStringLiteral("bob@example.net"), {keys.at(1)}}},
                    std::vector<GpgME::Key> {keys.front()}));
            }},
        {"NewKeyApprovalDialog", Subject::Engine,
            [] {
                const std::vector<GpgME::Key> keys = someKeys();
                // Built from solutionOf(keys) with an empty alternative solution. Ready only waits
                // for the cache's listing.
                return shownWidget<NewKeyApprovalDialog>(
                    std::make_unique<NewKeyApprovalDialog>(true, true, QStringLiteral("alice@example.org"),
                        solutionOf(keys), KeyResolver::Solution(), true, GpgME::UnknownProtocol),
                    [](NewKeyApprovalDialog *) { return cacheListed(); });
            }},
        {"KeyRequester", Subject::Engine,
            [] {
                auto requester = std::make_unique<KeyRequester>(KeySelectionDialog::AllKeys);
                // Ready when keys() is non-empty, that is, once the requester has found a key for
                // other-1's fingerprint.
                requester->setFingerprint(QString::fromLatin1(Test::fingerprint(QStringLiteral("other-1"))));
                return shownWidget<KeyRequester>(
                    std::move(requester), [](KeyRequester *r) { return !r->keys().empty(); });
            }},
        {"EncryptionKeyRequester", Subject::Engine,
            [] {
                auto requester = std::make_unique<EncryptionKeyRequester>(false, 3, nullptr, false, false);
                requester->setFingerprint(QString::fromLatin1(Test::fingerprint(QStringLiteral("other-1"))));
                return shownWidget<EncryptionKeyRequester>(
                    std::move(requester), [](EncryptionKeyRequester *r) { return !r->keys().empty(); });
            }},
        {"SigningKeyRequester", Subject::Engine, [] { return shownWidget(std::make_unique<SigningKeyRequester>()); }},
        {"KeyResolver", Subject::Engine,
            [] {
                // Sender and two recipients are set before start. The drive starts the resolver
                // and waits for the cache's listing; whatever dialog it opens stays shown until
                // the windows are hidden.
                auto resolver = std::make_unique<KeyResolver>(true, true, GpgME::UnknownProtocol, true);
                resolver->setSender(QStringLiteral("alice@example.org"));
                resolver->setRecipients({QStringLiteral("bob@example.net"), QStringLiteral("nobody@example.net")});
                KeyResolver *r = resolver.get();
                return Made {hold(std::move(resolver)), [r] {
                                 r->start(true);
                                 // Waits for the listing; the approval dialog then stays open.
                                 return waitUntil(cacheListed) ? QString() : QStringLiteral("no listing");
                             }};
            }},
        {"KeyResolverCore", Subject::Engine,
            [] {
                auto core = std::make_unique<KeyResolverCore>(true, true, GpgME::UnknownProtocol);
                core->setSender(QStringLiteral("alice@example.org"));
                core->setRecipients({QStringLiteral("bob@example.net")});
                KeyResolverCore *c = core.get();
                return Made {hold(std::move(core)), [c] {
                                 // Any result is ignored; the drive only makes the core resolve
                                 // while both objects exist.
                                 c->resolve();
                                 return QString();
                             }};
            }},
        {"ExpiryChecker", Subject::Engine,
            [] {
                // All four thresholds of the settings are 14 days.
                auto checker = std::make_unique<ExpiryChecker>(ExpiryCheckerSettings(
                    std::chrono::days(14), std::chrono::days(14), std::chrono::days(14), std::chrono::days(14)));
                ExpiryChecker *c = checker.get();
                return Made {hold(std::move(checker)), [c] {
                                 // Checks x509-leaf as an encryption key with its chain. The
                                 // outcome is not examined.
                                 c->checkKey(Test::fixtureKey(QStringLiteral("x509-leaf")),
                                     ExpiryChecker::EncryptionKey | ExpiryChecker::CheckChain);
                                 return QString();
                             }};
            }},
        {"TreeViewOverKeyCacheModel", Subject::Engine,
            [] {
                auto view = std::make_unique<TreeView>();
                // The model is created with the view passed as its parent argument, and the view
                // is then set to show it. The model is filled from the cache with all cached keys.
                AbstractKeyListModel *model = AbstractKeyListModel::createFlatKeyListModel(view.get());
                model->useKeyCache(true, KeyList::AllCachedKeys);
                view->setModel(model);
                // The column layout is restored under the name StaticHolders. The same name would
                // keep it if the library saves it.
                view->restoreColumnLayout(QStringLiteral("StaticHolders"));
                return shownWidget<TreeView>(
                    std::move(view), [](TreeView *v) { return cacheListed() && v->model()->rowCount() > 0; });
            }},
        {"TvRearrangeColumnsProxyModel", Subject::Engine,
            [] {
                auto proxy = std::make_unique<TvRearrangeColumnsProxyModel>();
                AbstractKeyListModel *model = AbstractKeyListModel::createFlatKeyListModel(proxy.get());
                model->setKeys(someKeys());
                // Source columns {1, 0} swap the first two columns. The drive's index(0, 0)
                // therefore maps to the model's row 0, column 1.
                proxy->setSourceColumns({1, 0});
                proxy->setSourceModel(model);
                TvRearrangeColumnsProxyModel *p = proxy.get();
                return Made {hold(std::move(proxy)), [p] {
                                 // Reads one cell through the proxy; the value is discarded.
                                 p->index(0, 0).data();
                                 return QString();
                             }};
            }},
        {"KeyFilterModel", Subject::Nothing,
            [] {
                auto model = std::make_unique<KeyFilterModel>();
                KeyFilterModel *m = model.get();
                return Made {hold(std::move(model)), [m] {
                                 // Reads the decoration role at row 0, column 0; the value is
                                 // discarded.
                                 m->index(0, 0).data(Qt::DecorationRole);
                                 return QString();
                             }};
            }},
        {"DefaultKeyFilter", Subject::Nothing,
            [] {
                // Held as shared_ptr<const KeyFilter>, so the filter is released through its base
                // type.
                auto filter = std::make_shared<DefaultKeyFilter>();
                filter->setIsOpenPGP(DefaultKeyFilter::Set);
                return Made {hold(std::shared_ptr<const KeyFilter>(filter)), [] { return QString(); }};
            }},
        {"CryptoConfigModule", Subject::Engine,
            [] { return shownWidget(std::make_unique<CryptoConfigModule>(QGpgME::cryptoConfig())); }},
        {"DirectoryServicesWidget", Subject::Nothing,
            [] {
                // One keyserver with only a host set is passed in before the widget is shown.
                auto widget = std::make_unique<DirectoryServicesWidget>();
                KeyserverConfig keyserver;
                keyserver.setHost(QStringLiteral("ldap.example.net"));
                widget->setKeyservers({keyserver});
                return shownWidget(std::move(widget));
            }},
        {"EditDirectoryServiceDialog", Subject::Nothing,
            [] { return shownWidget(std::make_unique<EditDirectoryServiceDialog>()); }},
        {"DNAttributeOrderConfigWidget", Subject::Nothing,
            [] { return shownWidget(std::make_unique<DNAttributeOrderConfigWidget>()); }},
        {"ReaderPortSelection", Subject::Engine, [] { return shownWidget(std::make_unique<ReaderPortSelection>()); }},
        {"AuditLogViewer", Subject::Nothing,
            [] { return shownWidget(std::make_unique<AuditLogViewer>(QStringLiteral("<b>log</b>"))); }},
        {"OpenPGPCertificateCreationDialog", Subject::Nothing,
            [] { return shownWidget(std::make_unique<OpenPGPCertificateCreationDialog>()); }},
        {"ProgressDialogOverJob", Subject::Engine,
            [] {
                // The job comes from the OpenPGP protocol and is never started. It is reparented
                // to the dialog, so as a QObject child it goes when the dialog is deleted.
                QGpgME::ListAllKeysJob *job = QGpgME::openpgp()->listAllKeysJob();
                auto dialog = std::make_unique<ProgressDialog>(job, QStringLiteral("Listing"));
                job->setParent(dialog.get());
                return shownWidget(std::move(dialog));
            }},
        {"KeyListJob", Subject::Engine,
            [] { return Made {hold(std::unique_ptr<QGpgME::KeyListJob>(QGpgME::openpgp()->keyListJob())), {}}; }},
        {"QuickJob", Subject::Engine,
            [] { return Made {hold(std::unique_ptr<QGpgME::QuickJob>(QGpgME::openpgp()->quickJob())), {}}; }},
        {"DefaultKeyGenerationJob", Subject::Engine,
            [] { return Made {hold(std::make_unique<DefaultKeyGenerationJob>()), {}}; }},
        {"ChecksumDefinition", Subject::Nothing,
            [] {
                // Holds whatever getDefaultChecksumDefinition returns for the full list of
                // definitions.
                return Made {hold(ChecksumDefinition::getDefaultChecksumDefinition(
                                 ChecksumDefinition::getChecksumDefinitions())),
                    {}};
            }},
        {"TvSharedConfig", Subject::Nothing,
            [] {
                // Opens a named config and writes one entry without an explicit sync. Whatever
                // flushing happens, happens when the holder lets the config go.
                TvSharedConfig::Ptr config = TvSharedConfig::openConfig(QStringLiteral("staticholdersrc"));
                config->group(QStringLiteral("Held")).writeEntry("written", QStringLiteral("at exit"));
                return Made {hold(config), {}};
            }},
        {"TvConfigSkeleton", Subject::Nothing,
            [] {
                // Held without being driven; only its creation and destruction are exercised.
                auto skeleton = std::make_unique<TvConfigSkeleton>(QStringLiteral("staticholdersskeletonrc"));
                return Made {hold(std::move(skeleton)), {}};
            }},
        {"TreeWidget", Subject::Nothing,
            [] {
                auto tree = std::make_unique<TreeWidget>();
                // Two columns are set before the layout is restored under StaticHoldersTree.
                tree->setColumnCount(2);
                tree->restoreColumnLayout(QStringLiteral("StaticHoldersTree"));
                return shownWidget(std::move(tree));
            }},
        {"FileNameRequester", Subject::Nothing,
            [] {
                auto requester = std::make_unique<FileNameRequester>();
                // The file name is the temporary directory with a trailing slash.
                requester->setFileName(QDir::tempPath() + QStringLiteral("/"));
                return shownWidget(std::move(requester));
            }},
        {"NameAndEmailWidget", Subject::Nothing, [] { return shownWidget(std::make_unique<NameAndEmailWidget>()); }},
        {"ErrorLabel", Subject::Nothing, [] { return shownWidget(std::make_unique<ErrorLabel>()); }},
        {"ApplicationPaletteWatcher", Subject::Nothing,
            [] { return Made {hold(std::make_unique<ApplicationPaletteWatcher>()), {}}; }},
        {"ProgressBar", Subject::Nothing, [] { return shownWidget(std::make_unique<ProgressBar>()); }},
        {"TvDateComboBox", Subject::Nothing, [] { return shownWidget(std::make_unique<TvDateComboBox>()); }},
        {"TvPasswordLineEdit", Subject::Nothing, [] { return shownWidget(std::make_unique<TvPasswordLineEdit>()); }},
        {"FileSystemWatcher", Subject::Engine,
            [] {
                // Watches the GNUPGHOME directory the parent set for this child.
                auto watcher = std::make_unique<FileSystemWatcher>();
                watcher->addPath(QString::fromLocal8Bit(qgetenv("GNUPGHOME")));
                return Made {hold(std::move(watcher)), {}};
            }},
    };
    return list;
}

// Linear search by name. Returns nullptr for an unknown name, which runChild reports with exit
// code 2.
const Subject *findSubject(const char *name)
{
    for (const Subject &subject : subjects()) {
        if (std::strcmp(subject.name, name) == 0) {
            return &subject;
        }
    }
    return nullptr;
}

// --- The holders ------------------------------------------------------------------------------

const Subject *childSubject = nullptr;
// Points at runChild's local vector while the objects are made and is set back to nullptr after
// the drives.
std::vector<std::function<QString()>> *childDrives = nullptr;

// Makes the chosen subject's object, queues its drive and returns ownership. childSubject and
// childDrives must both be set first, so this only runs inside runChild after QApplication exists.
std::unique_ptr<Held> makeHeld()
{
    Made made = childSubject->make();
    if (made.drive) {
        childDrives->push_back(std::move(made.drive));
    }
    return std::move(made.held);
}

// Made before the application object, filled after it.
struct Slot
{
    // Starts empty, so constructing a Slot before the application makes no object; runChild fills
    // it afterwards.
    std::unique_ptr<Held> held;
};

// Made after the application object, with its object.
struct LateSlot
{
    // The default member initializer calls makeHeld when the LateSlot is constructed. Its object
    // is therefore made exactly when the holder first comes into being, which runChild arranges
    // after QApplication.
    std::unique_ptr<Held> held = makeHeld();
};

// Constructed during static initialization before main. Statics go in reverse order of
// construction, so it is destroyed after every static first made during main.
std::unique_ptr<Held> earlyUnique;

// Each Q_GLOBAL_STATIC builds its object on first access. runChild touches earlyGlobal before the
// application and lateGlobal after it, which fixes their order of destruction at exit.
Q_GLOBAL_STATIC(Slot, earlyGlobal)
Q_GLOBAL_STATIC(LateSlot, lateGlobal)

Slot &earlySingleton()
{
    // Constructed on the first call, which runChild makes before the application object exists.
    static Slot slot;
    return slot;
}

LateSlot &lateSingleton()
{
    // Constructed on the first call, after the application object; makeHeld runs inside that
    // construction.
    static LateSlot slot;
    return slot;
}

// runChild compares only the first two names. Any other kind string, "singleton" included, selects
// the function-local singletons.
const char *const holderKinds[] = {"unique_ptr", "Q_GLOBAL_STATIC", "singleton"};

int runChild(int argc, char **argv)
{
    // main only calls this with argc == 4, so argv[2] and argv[3] exist.
    const char *name = argv[2];
    const char *kind = argv[3];
    childSubject = findSubject(name);
    if (!childSubject) {
        std::fprintf(stderr, "no subject %s\n", name);
        return 2;
    }
    const bool unique = std::strcmp(kind, holderKinds[0]) == 0;
    const bool global = std::strcmp(kind, holderKinds[1]) == 0;
    // Taking this address already constructs the chosen early holder: earlyGlobal's Slot or the
    // singleton's Slot. That happens before QApplication and so before anything the library makes
    // later. For unique_ptr, earlyUnique existed before main.
    std::unique_ptr<Held> *early = unique ? &earlyUnique : global ? &earlyGlobal->held : &earlySingleton().held;

    // A local of runChild, destroyed when runChild returns. That is before main returns and so
    // before any static holder lets its object go.
    QApplication app(argc, argv);
    std::vector<std::function<QString()>> drives;
    childDrives = &drives;
    *early = makeHeld();
    // The late holder, made now (after the application object) with its object.
    if (unique) {
        // Constructed only when this branch runs, after the application. Being a function-local
        // static, it is destroyed at exit before earlyUnique.
        static const std::unique_ptr<Held> lateUnique = makeHeld();
    } else if (global) {
        (void)lateGlobal->held;
    } else {
        (void)lateSingleton().held;
    }
    // Every drive runs even after one fails; any failure makes the result 3.
    int result = 0;
    // Drives run in the order the objects were made: the early holder's first, then the late
    // one's.
    for (const std::function<QString()> &drive : drives) {
        const QString failure = drive();
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", name, qPrintable(failure));
            result = 3;
        }
    }
    // Lets pending events from the drives finish before the windows are hidden.
    settle();
    childDrives = nullptr;
    // Qt itself cannot delete a widget that is still visible once the application object is gone:
    // the windows close, the holders keep their objects, which go after the application object.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Top-level windows are only hidden here, so the holders still own them after the
        // application object is gone.
        window->hide();
    }
    // A second settle lets the hide events be processed before the application object is
    // destroyed.
    settle();
    return result;
}

} // namespace

class StaticHoldersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exitsCleanly_data()
    {
        // One row per subject and holder kind, named for example "KeyCache in unique_ptr". engine
        // records whether the subject has the Engine flag.
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("engine");
        for (const Subject &subject : subjects()) {
            for (const char *holder : holderKinds) {
                QTest::addRow("%s in %s", subject.name, holder) << QString::fromLatin1(
                    subject.name) << QString::fromLatin1(holder) << bool(subject.needs & Subject::Engine);
            }
        }
    }

    void exitsCleanly()
    {
        QFETCH(QString, subject);
        QFETCH(QString, holder);
        QFETCH(bool, engine);

        // The child inherits the parent's environment, with GNUPGHOME replaced by a home of its
        // own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        std::unique_ptr<Test::GnupgHome> home;
        if (engine) {
            // Engine subjects get a copy of the fixture home, whose validity is verified. Others
            // get an empty home, and only its path is used.
            home = std::make_unique<Test::GnupgHome>(Test::GnupgHome::FixtureCopy);
            QVERIFY2(home->isValid(), qPrintable(home->errorString()));
            env.insert(QStringLiteral("GNUPGHOME"), home->path());
        } else {
            home = std::make_unique<Test::GnupgHome>(Test::GnupgHome::Empty);
            env.insert(QStringLiteral("GNUPGHOME"), home->path());
        }
        QProcess child;
        child.setProcessEnvironment(env);
        // Runs this same executable as --child subject holder, which gives main the argc of 4 it
        // checks for.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), subject, holder});
        QVERIFY2(child.waitForFinished(Vemo::Test::scaledMs(120000)), "the child did not end in time");
        // Standard error comes first, then standard output. Only the last 12000 bytes are shown as
        // the failure message, but the whole output is searched.
        const QByteArray output = child.readAllStandardError() + child.readAllStandardOutput();
        const QByteArray shown = output.right(12000);
        // A crash or a killed child is not a normal exit and fails here, before the exit code is
        // looked at.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, shown.constData());
        QVERIFY2(child.exitCode() == 0, shown.constData());
        // A sanitizer's report is detected by its text in the combined output.
        QVERIFY2(!output.contains("Sanitizer") && !output.contains("runtime error"), shown.constData());
    }
};

int main(int argc, char **argv)
{
    // Child mode: exactly three arguments with --child first. Anything else runs the test.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        return runChild(argc, argv);
    }
    // The parent needs only a QCoreApplication; widgets are made only in the children.
    QCoreApplication app(argc, argv);
    StaticHoldersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_staticholders.moc"
