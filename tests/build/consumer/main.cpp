// A stand-in application: it includes installed headers and calls into the library. Headers that
// need C++20 are among them, since the application sets no standard of its own.
//
// Beyond that it runs the README's recipes as an application would, on the engine home that
// check-consumer.sh makes for it ($GNUPGHOME) and with the catalogue and configuration folders it
// installed: a key made from the creation dialog's parameters appears in the key cache, the lists
// take their look from the filter file, the filter list has the documented rows and roles, the
// key groups are those of the application's group file, checksum files are made and verified
// with the documented sha256sum definition, and the library's texts come from the catalogue
// installed under the prefix.
#include <Vemo/engine/checksumdefinition.h>
#include <Vemo/engine/classify.h>
#include <Vemo/engine/cryptoconfigutils.h>
#include <Vemo/engine/keyparameters.h>
#include <Vemo/engine/keyusage.h>
#include <Vemo/engine/utils.h>
#include <Vemo/filters/expirychecker.h>
#include <Vemo/filters/expirycheckersettings.h>
#include <Vemo/filters/keyfilter.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/filters/keyfiltermodel.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keygroupconfig.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>
#include <Vemo/qgpgme/keygenerationjob.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/selection/keyselectioncombo.h>
#include <Vemo/widgets/openpgpcertificatecreationdialog.h>

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QProcess>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gpgme++/keygenerationresult.h>
#include <gpgme++/keylistresult.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

bool check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "consumer: %s\n", what);
    }
    return condition;
}

// The README's example filter file, word for word.
constexpr char filterFile[] = R"([Key Filter #1]
id=expired
Name=Expired keys
Description=Keys whose validity period has ended
is-expired=true
foreground-color=#808080
font-italic=true
icon=:/libvemora/key_bad
specificity=20

[Key Filter #2]
id=own
Name=My keys
Description=Keys whose secret key is on this computer
has-secret-key=true
font-bold=true
foreground-color=#1d4f91
icon=:/libvemora/key_ok
specificity=10

[Key Filter #3]
id=revoked
Name=Revoked keys
is-revoked=true
font-strikeout=true
match-contexts=appearance
specificity=5
)";

// docs/config-format.md's checksum definition, word for word.
constexpr char checksumDefinition[] = R"([Checksum Definition #1]
id=sha256sum
Name=SHA-256 checksums
output-file=sha256sum.txt
file-patterns=sha256sum\.txt, .*\.sha256
create-command=sha256sum --
verify-command=sha256sum -c --
)";

bool writeLibraryConfiguration()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QFile file(QDir(folder).filePath(QStringLiteral("libvemorarc")));
    const QByteArray content = QByteArray(filterFile) + '\n' + checksumDefinition;
    return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The README's proxy for a filter combo box: the rows of filters that can filter.
class FilteringFilters : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const QModelIndex index = sourceModel()->index(row, 0, parent);
        return index.data(Vemo::KeyFilterManager::FilterMatchContextsRole)
            .value<Vemo::KeyFilter::MatchContexts>()
            .testFlag(Vemo::KeyFilter::Filtering);
    }
};

void waitForListing(const std::shared_ptr<Vemo::KeyCache> &cache)
{
    QEventLoop loop;
    QObject::connect(cache.get(), &Vemo::KeyCache::keyListingDone, &loop, &QEventLoop::quit);
    loop.exec();
}

// The recipe of "From the creation dialog to a key", as the README writes it: the user fills in
// the dialog and presses OK, the parameters go to a key-generation job, and the new key is in the
// cache after its next listing. Returns the new key's fingerprint, empty on failure.
std::string createKey(QWidget *window)
{
    std::string created;
    QEventLoop done;

    auto dialog = new Vemo::OpenPGPCertificateCreationDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::rejected, &done, &QEventLoop::quit);
    QObject::connect(dialog, &QDialog::accepted, window, [dialog, window, &created, &done] {
        Vemo::KeyParameters parameters = dialog->keyParameters();
        if (!dialog->protectKeyWithPassword()) {
            parameters.setControlStatements({QStringLiteral("%no-protection")});
        }
        QGpgME::KeyGenerationJob *job = QGpgME::openpgp()->keyGenerationJob(); // deletes itself when done
        QObject::connect(job, &QGpgME::KeyGenerationJob::result, window,
            [window, &created, &done](const GpgME::KeyGenerationResult &result) {
                if (result.error().code() || !result.fingerprint()) {
                    std::fprintf(stderr, "consumer: no key: %s\n", result.error().asString());
                    done.quit();
                    return;
                }
                const std::shared_ptr<Vemo::KeyCache> cache = Vemo::KeyCache::mutableInstance();
                const std::string fingerprint = result.fingerprint();
                auto once = new QObject(window);
                QObject::connect(
                    cache.get(), &Vemo::KeyCache::keyListingDone, once, [cache, fingerprint, once, &created, &done] {
                        once->deleteLater();
                        const GpgME::Key &key = cache->findByFingerprint(fingerprint);
                        if (check(!key.isNull() && key.hasSecret(), "the new key is not in the cache")
                            && check(QString::fromUtf8(key.userID(0).id())
                                    == QStringLiteral("Consumer Check <consumer@example.org>"),
                                "the new key has another user ID than the dialog's")) {
                            created = fingerprint;
                        }
                        done.quit();
                    });
                // Forced: a listing that started before the key existed would not hold it.
                cache->reload(GpgME::OpenPGP, Vemo::KeyCache::ForceReload);
            });
        if (const GpgME::Error error = job->start(parameters.toString()); error.code()) {
            std::fprintf(stderr, "consumer: the key generation did not start: %s\n", error.asString());
            done.quit();
        }
    });
    // The library's texts come from the catalogue that check-consumer.sh installed under the prefix.
    if (!check(dialog->windowTitle() == QStringLiteral("OpenPGP-Zertifikat erstellen"),
            "the dialog's title does not come from the catalogue installed under the prefix")) {
        std::fprintf(stderr, "consumer: title: %s\n", qPrintable(dialog->windowTitle()));
        return {};
    }
    dialog->open();

    // The user's part.
    dialog->setName(QStringLiteral("Consumer Check"));
    dialog->setEmail(QStringLiteral("consumer@example.org"));
    dialog->setProtectKeyWithPassword(false);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    if (created.empty()) {
        done.exec();
    }
    check(!created.empty(), "no key came from the dialog");
    return created;
}

// "The look of the lists": the key lists take font, colour and icon from the filter file.
bool looksAsConfigured(const GpgME::Key &own)
{
    std::unique_ptr<Vemo::AbstractKeyListModel> model(Vemo::AbstractKeyListModel::createFlatKeyListModel());
    model->setKeys({own});
    const QModelIndex name = model->index(0, Vemo::AbstractKeyListModel::NameColumn);
    return check(name.data(Qt::FontRole).value<QFont>().bold(), "the own key is not bold")
        && check(name.data(Qt::ForegroundRole).value<QColor>() == QColor(QStringLiteral("#1d4f91")),
            "the own key has not the configured colour")
        && check(!name.data(Qt::DecorationRole).value<QIcon>().isNull(), "the own key has no icon");
}

// "Built-in key filters": the rows and roles of the filter list, and the README's combo box.
bool filterListAsDocumented(QWidget *window, const GpgME::Key &own)
{
    auto proxy = new Vemo::KeyListSortFilterProxyModel(window);
    auto filters = new QComboBox(window);
    auto choosable = new FilteringFilters(filters);
    auto all = new Vemo::KeyFilterModel(choosable);
    choosable->setSourceModel(all);
    filters->setModel(choosable);
    QObject::connect(filters, &QComboBox::currentIndexChanged, proxy, [filters, proxy](int row) {
        const QModelIndex index = filters->model()->index(row, 0);
        proxy->setKeyFilter(index.data(Vemo::KeyFilterManager::FilterRole).value<std::shared_ptr<Vemo::KeyFilter>>());
    });
    filters->setCurrentIndex(
        filters->findData(QStringLiteral("all-certificates"), Vemo::KeyFilterManager::FilterIdRole));
    if (!check(filters->currentIndex() == 3 && proxy->keyFilter()
                && proxy->keyFilter()->id() == QStringLiteral("all-certificates"),
            "the combo box does not start at \"All\"")) {
        return false;
    }

    const QStringList expected = {QStringLiteral("my-certificates"), QStringLiteral("trusted-certificates"),
        QStringLiteral("other-certificates"), QStringLiteral("all-certificates"),
        QStringLiteral("not-certified-certificates"), QStringLiteral("full-certificates"),
        QStringLiteral("not-validated-certificates"), QStringLiteral("expired"), QStringLiteral("own")};
    const QAbstractItemModel *model = filters->model();
    QStringList ids;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        ids << index.data(Vemo::KeyFilterManager::FilterIdRole).toString();
        const auto filter = index.data(Vemo::KeyFilterManager::FilterRole).value<std::shared_ptr<Vemo::KeyFilter>>();
        if (!check(filter && filter->id() == ids.constLast(), "FilterRole does not hold the row's filter")) {
            return false;
        }
    }
    if (!check(ids == expected, "the filter combo box has other rows than the README says")) {
        std::fprintf(stderr, "consumer: rows: %s\n", qPrintable(ids.join(QLatin1Char(' '))));
        return false;
    }
    // The model itself lists the filter that only gives keys their look, as the README says.
    const QModelIndex revoked = all->index(all->rowCount() - 1, 0);
    if (!check(all->rowCount() == int(expected.size()) + 1
                && revoked.data(Vemo::KeyFilterManager::FilterIdRole).toString() == QStringLiteral("revoked")
                && revoked.data(Vemo::KeyFilterManager::FilterMatchContextsRole).value<Vemo::KeyFilter::MatchContexts>()
                    == Vemo::KeyFilter::MatchContexts(Vemo::KeyFilter::Appearance),
            "the filter model does not list the appearance-only filter last")) {
        return false;
    }
    const auto mine = Vemo::KeyFilterManager::instance()->keyFilterByID(QStringLiteral("my-certificates"));
    return check(mine && mine->matches(own, Vemo::KeyFilter::Filtering), "\"My Own\" does not show the own key");
}

// "Key groups": the application's own group file holds the groups, and the look-ups take the
// cache's KeyUsage.
bool groupsAsDocumented(const std::shared_ptr<Vemo::KeyCache> &cache, const GpgME::Key &own)
{
    if (!check(cache->insert(Vemo::KeyGroup(
                   QStringLiteral("team"), QStringLiteral("Our team"), {own}, Vemo::KeyGroup::ApplicationConfig)),
            "a group could not be added to the group file")) {
        return false;
    }
    cache->reload(GpgME::UnknownProtocol, Vemo::KeyCache::ForceReload);
    waitForListing(cache);
    const Vemo::KeyGroup team
        = cache->findGroup(QStringLiteral("Our team"), GpgME::OpenPGP, Vemo::KeyCache::EncryptUsage);
    const QString file = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                             .filePath(QStringLiteral("myapp-groupsrc"));
    const GpgME::Key best
        = cache->findBestByMailBox("consumer@example.org", GpgME::OpenPGP, Vemo::KeyCache::EncryptUsage);
    // The flag set of the other KeyUsage goes to the selection widgets.
    const Vemo::KeySelectionCombo combo(Vemo::KeyUsage::Encrypt);
    return check(!team.isNull() && team.id() == QStringLiteral("team") && team.keys().size() == 1
                   && team.source() == Vemo::KeyGroup::ApplicationConfig,
               "the group did not come back from the group file")
        && check(QFile::exists(file), "the group file is not where the README says")
        && check(qstrcmp(best.primaryFingerprint(), own.primaryFingerprint()) == 0,
            "findBestByMailBox does not find the new key");
}

bool runTool(QProcess &process, const char *what)
{
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "consumer: %s did not end: %s\n", what, qPrintable(process.errorString()));
        return false;
    }
    return true;
}

// "Checksum files": docs/config-format.md's definition makes a checksum file and verifies it.
bool checksumsAsDocumented()
{
    QStringList errors;
    const auto definitions = Vemo::ChecksumDefinition::getChecksumDefinitions(errors);
    const auto sha256 = Vemo::ChecksumDefinition::getDefaultChecksumDefinition(definitions);
    if (!check(errors.isEmpty() && definitions.size() == 1 && sha256 && sha256->id() == QStringLiteral("sha256sum")
                && sha256->label() == QStringLiteral("SHA-256 checksums"),
            "the documented checksum definition is not read as the only, default one")) {
        std::fprintf(stderr, "consumer: %s\n", qPrintable(errors.join(QLatin1Char('\n'))));
        return false;
    }
    const QTemporaryDir folder;
    const QStringList files = {QStringLiteral("a.txt"), QStringLiteral("-b.txt")};
    for (const QString &name : files) {
        QFile file(QDir(folder.path()).filePath(name));
        if (!check(file.open(QIODevice::WriteOnly) && file.write(name.toUtf8()) > 0, "no file to check")) {
            return false;
        }
    }
    QProcess create;
    create.setWorkingDirectory(folder.path());
    if (!check(sha256->startCreateCommand(&create, files), "the create command did not start")
        || !runTool(create, "the create command") || !check(create.exitCode() == 0, "the create command failed")) {
        return false;
    }
    const QString sumsPath = QDir(folder.path()).filePath(sha256->outputFileName());
    QFile sums(sumsPath);
    if (!check(sums.open(QIODevice::WriteOnly) && sums.write(create.readAllStandardOutput()) > 0,
            "the checksum file could not be written")) {
        return false;
    }
    sums.close();
    if (!check(Vemo::isChecksumFile(sumsPath), "the checksum file is not known as one")) {
        return false;
    }
    const auto verify = [&sha256, &folder] {
        QProcess process;
        process.setWorkingDirectory(folder.path());
        if (!sha256->startVerifyCommand(&process, {sha256->outputFileName()})
            || !runTool(process, "the verify command")) {
            return -1;
        }
        return process.exitCode();
    };
    if (!check(verify() == 0, "the checksum file does not verify")) {
        return false;
    }
    QFile changed(QDir(folder.path()).filePath(files.front()));
    const bool written = changed.open(QIODevice::Append) && changed.write("changed") > 0 && changed.flush();
    changed.close();
    return check(written, "a file could not be changed") && check(verify() == 1, "a changed file verifies");
}

} // namespace

int main(int argc, char **argv)
{
    const std::string encoded = Vemo::hexencode(std::string("a b"));
    std::printf("%s\n", encoded.c_str());
    if (encoded != "a+b") {
        return 1;
    }
    const Vemo::ExpiryCheckerSettings settings(
        std::chrono::days(30), std::chrono::days(14), std::chrono::days(14), std::chrono::days(7));
    if (settings.chainCertThreshold() != std::chrono::days(7)) {
        return 1;
    }
    {
        // The applications' automated checks override engine options through the installed header.
        const Vemo::Tests::FakeCryptoConfigIntValue fake("gpg", "consumer-check", 42);
        if (Vemo::getCryptoConfigIntValue("gpg", "consumer-check", 0) != 42) {
            return 1;
        }
    }

    QApplication app(argc, argv);
    // A hang guard below the test's own limit, so that the script still stops the agents: the
    // engine answers within seconds; ending the process is the report. It grows with the suite's
    // time factor for slow or busy machines.
    bool factorOk = false;
    double factor = qEnvironmentVariable("VEMO_TEST_TIME_FACTOR").toDouble(&factorOk);
    if (!factorOk || factor <= 0) {
        factor = 1;
    }
    const auto guard = std::chrono::milliseconds(qint64(300000 * factor));
    QTimer::singleShot(guard, [guard] {
        std::fprintf(stderr, "consumer: no end after %lld seconds\n", static_cast<long long>(guard.count() / 1000));
        std::_Exit(1);
    });
    if (!check(writeLibraryConfiguration(), "the library's configuration file could not be written")) {
        return 1;
    }
    // "Key groups", as the README sets them up.
    const std::shared_ptr<Vemo::KeyCache> cache = Vemo::KeyCache::mutableInstance();
    cache->setGroupConfig(std::make_shared<Vemo::KeyGroupConfig>(QStringLiteral("myapp-groupsrc")));
    cache->setGroupsEnabled(true);
    cache->startKeyListing();
    waitForListing(cache);

    QWidget window;
    const std::string fingerprint = createKey(&window);
    if (fingerprint.empty()) {
        return 1;
    }
    const GpgME::Key own = cache->findByFingerprint(fingerprint);
    const bool ok = looksAsConfigured(own) && filterListAsDocumented(&window, own) && groupsAsDocumented(cache, own)
        && checksumsAsDocumented();
    // Ends as an application ends, so that what waits for the end (the filter manager) goes.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    return ok ? 0 : 1;
}
