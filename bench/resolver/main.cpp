// Times KeyResolverCore on a large key cache: a sender and 50 recipients (35 OpenPGP keys, 5
// X.509 certificates, 5 groups of four keys, 5 unknown addresses), format either protocol with
// mixing, signing and encrypting. Each round builds a new resolver, sets sender and recipients and
// resolves; the median of the rounds is printed with the number of key cache look-ups one
// resolution makes.
//
// With --homedir the cache lists a home made by bench/keycache/make-bench-home.sh DIR 10000 300
// (addresses benchN@example.org and certN@example.org); without it, 10,000 hand-made OpenPGP keys
// and 300 hand-made certificates with the same addresses are set into the cache. The engine's
// keys are not certified, so the minimum validity is lowered to Unknown: every found key then
// passes, which is the longest path.
//
// Then the approval dialog as a mail client meets it: KeyResolver::start for a sender and 200
// recipients (180 OpenPGP keys, 10 certificates, 10 unknown addresses), which resolves and builds
// the dialog, and the time until the dialog is ready, that is shown with every combo holding its
// first choice. Meant for a home of about 1,300 keys (make-bench-home.sh DIR 1000 300); the
// figures are printed beside their goals, and beside the same widgets and proxies built and opened
// with Qt alone, then filled with the listing's texts, filtered by each row's address and shown.
//
// --quick (ctest) resolves once on the hand-made keys and times nothing: it checks that every
// address got the key that findBestByMailBox worked out from the keys' own records gives (a group
// its keys, an unknown address none), and the sender the signing key it gives; then it opens the
// approval dialog for a few recipients and checks that each row shows the key the resolution gave.

#include "../benchhome.h"
#include "../median.h"

#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/selection/keyresolver.h>
#include <Vemo/selection/keyresolvercore.h>
#include <Vemo/selection/keyresolvercore_p.h>
#include <Vemo/selection/keyselectioncombo.h>
#include <Vemo/selection/newkeyapprovaldialog.h>

#include "support/keybuilder.h"
#include "support/mailboxreference.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QVBoxLayout>

#include <gpgme++/global.h>
#include <gpgme++/key.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void makeKeys(
    Vemo::Test::KeyArena &arena, std::vector<GpgME::Key> &keys, const char *prefix, int count, GpgME::Protocol protocol)
{
    for (int i = 1; i <= count; ++i) {
        const std::string address = prefix + std::to_string(i) + "@example.org";
        const QByteArray fpr
            = QCryptographicHash::hash(QByteArray::fromStdString(address), QCryptographicHash::Sha1).toHex().toUpper();
        const bool secret = protocol == GpgME::OpenPGP && i <= 5;
        auto b = arena.key();
        b.protocol(protocol).fingerprint(fpr.constData()).secret(secret).keyListMode(GpgME::Local | GpgME::Validate);
        if (protocol == GpgME::OpenPGP) {
            b.subkey().capabilities("sc").timestamp(1600000000 + i).secret(secret);
            b.subkey().fingerprint(fpr.right(39).append('0').constData()).capabilities("e").timestamp(1600000000 + i);
        } else {
            b.subkey().capabilities("se").timestamp(1600000000 + i);
        }
        const std::string uid = "Bench User " + std::to_string(i) + " <" + address + ">";
        b.userID(uid.c_str()).email(("<" + address + ">").c_str()).address(address.c_str());
        keys.push_back(b.key());
    }
}

struct ApprovalTimes
{
    double start = 0; // KeyResolver::start
    double ready = 0; // from before start until every combo holds its first choice
    int combos = 0;
    int differences = 0; // rows that do not show the key the resolution gave them
    double refresh = 0; // the same keys set into the key cache again while the dialog is open
};

// One KeyResolver for the sender and recipients, started with the approval dialog; waits (at most
// 60 s) until the dialog is shown and every combo of it has made its first choice.
ApprovalTimes openApproval(const QString &sender, const QStringList &recipients, QWidget *parent)
{
    ApprovalTimes times;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Vemo::KeyResolver resolver(true, true, GpgME::UnknownProtocol, true);
    resolver.setMinimumValidity(GpgME::UserID::Unknown);
    resolver.setSender(sender);
    resolver.setRecipients(recipients);
    const auto begin = Clock::now();
    resolver.start(true, parent);
    times.start = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    // The dialog of this start: the one of the round before went with its resolver.
    QPointer<Vemo::NewKeyApprovalDialog> dialog;
    for (Vemo::NewKeyApprovalDialog *shown : parent->findChildren<Vemo::NewKeyApprovalDialog *>()) {
        if (shown->isVisible()) {
            dialog = shown;
        }
    }
    if (!dialog) {
        std::fprintf(stderr, "vemo-bench-resolver: no approval dialog opened\n");
        times.differences = -1;
        return times;
    }
    const QList<Vemo::KeySelectionCombo *> combos = dialog->findChildren<Vemo::KeySelectionCombo *>();
    int listed = 0;
    for (Vemo::KeySelectionCombo *combo : combos) {
        QObject::connect(
            combo, &Vemo::KeySelectionCombo::keyListingFinished, combo, [&listed]() { ++listed; },
            Qt::SingleShotConnection);
    }
    const auto deadline = begin + std::chrono::seconds(60);
    while (dialog && (listed < combos.size() || !dialog->isVisible()) && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The layout the shown dialog asked for.
    QCoreApplication::sendPostedEvents();
    times.ready = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    times.combos = int(combos.size());
    if (!dialog || listed < combos.size()) {
        times.differences = -1;
        return times;
    }
    // Every encryption row of an address the resolution gave keys shows one of them.
    Vemo::KeyResolverCore core(true, true, GpgME::UnknownProtocol);
    core.setMinimumValidity(GpgME::UserID::Unknown);
    core.setSender(sender);
    core.setRecipients(recipients);
    const Vemo::KeyResolverCore::Result resolution = core.resolve();
    for (Vemo::KeySelectionCombo *combo : combos) {
        if (combo->objectName() != QLatin1String("encryption key") || !combo->isVisibleTo(dialog)) {
            continue;
        }
        const std::vector<GpgME::Key> given
            = resolution.solution.encryptionKeys.value(combo->property("address").toString());
        if (given.empty()) {
            continue;
        }
        // The sender's row of the other protocol does not offer the sender's key.
        const auto offered = [combo](const GpgME::Key &key) {
            return combo->findData(QString::fromLatin1(key.primaryFingerprint()), Vemo::FingerprintRole) >= 0;
        };
        const char *shown = combo->currentKey().primaryFingerprint();
        if (std::any_of(given.begin(), given.end(), offered)
            && (!shown || std::none_of(given.begin(), given.end(), [shown](const GpgME::Key &key) {
                   return qstrcmp(key.primaryFingerprint(), shown) == 0;
               }))) {
            std::fprintf(
                stderr, "%s shows %s\n", qPrintable(combo->property("address").toString()), shown ? shown : "no key");
            ++times.differences;
        }
    }
    // Every combo follows the cache: its list is reset and its choice made again.
    const std::shared_ptr<Vemo::KeyCache> cache = Vemo::KeyCache::mutableInstance();
    const std::vector<GpgME::Key> keys = cache->keys();
    const auto refreshStart = Clock::now();
    cache->setKeys(keys);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    times.refresh = std::chrono::duration<double, std::milli>(Clock::now() - refreshStart).count();
    return times;
}

// The last proxy of a combo before its first listing: one entry of its own and no source yet.
class OwnEntryProxy : public QAbstractProxyModel
{
public:
    OwnEntryProxy(const QIcon &icon, QObject *parent) : QAbstractProxyModel(parent), mIcon(icon) { }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    int columnCount(const QModelIndex & = {}) const override { return 1; }
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        return parent.isValid() || row != 0 || column != 0 ? QModelIndex() : createIndex(row, column);
    }
    QModelIndex parent(const QModelIndex &) const override { return {}; }
    QModelIndex mapToSource(const QModelIndex &) const override { return {}; }
    QModelIndex mapFromSource(const QModelIndex &) const override { return {}; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid()) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return QStringLiteral("No key. Recipient will be unable to decrypt.");
        }
        return role == Qt::DecorationRole ? QVariant(mIcon) : QVariant();
    }

private:
    const QIcon mIcon;
};

// A plain combo's model and proxies, linked over the listing's texts once the dialog is open.
struct PlainStack
{
    QComboBox *combo = nullptr;
    QStringListModel *model = nullptr;
    QSortFilterProxyModel *filter = nullptr;
    QSortFilterProxyModel *sort = nullptr;
    QString address;
};

QWidget *plainRow(const QIcon &icon, std::vector<PlainStack> &stacks, const QString &address)
{
    auto row = new QWidget;
    auto layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto details = new QPushButton;
    details->setFlat(true);
    details->setIcon(icon);
    details->setIconSize(QSize(22, 22));
    details->setAccessibleName(QStringLiteral("Show Details"));
    layout->addWidget(details);
    auto combo = new QComboBox;
    stacks.push_back({combo, new QStringListModel(combo), new QSortFilterProxyModel(combo),
        new QSortFilterProxyModel(combo), address});
    combo->setModel(new OwnEntryProxy(icon, combo));
    combo->setMinimumHeight(22);
    layout->addWidget(combo, 1);
    auto filter = new QPushButton;
    filter->setMinimumHeight(23);
    filter->setIcon(icon);
    filter->setAccessibleName(QStringLiteral("Show All"));
    filter->setToolTip(QStringLiteral("Show all keys"));
    layout->addWidget(filter);
    return row;
}

struct PlainTimes
{
    double start = 0;
    double ready = 0;
};

// What Qt alone takes for the widgets and models of an approval dialog of that many rows (each
// combo with a model and three proxies not yet linked, as before the first listing), opened as
// KeyResolver::start opens it: the floor under its start figure. Then, as the combos' first
// listing does, each combo's model gets the listing's texts (one line per key), its filter proxy
// the row's address and its sort proxy the order, and the combo shows them: the floor under the
// ready figure.
PlainTimes plainDialogMs(QWidget *parent, int combos, int labels, const QStringList &listing)
{
    std::vector<PlainStack> stacks;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QIcon icon = QIcon::fromTheme(QStringLiteral("document-new"));
    const auto begin = Clock::now();
    auto dialog = new QDialog(parent);
    auto mainLayout = new QVBoxLayout;
    auto protocols = new QGroupBox(QStringLiteral("Crypto Protocol:"));
    auto protocolLayout = new QHBoxLayout(protocols);
    for (const char *name : {"OpenPGP", "S/MIME", "Both OpenPGP and S/MIME"}) {
        protocolLayout->addWidget(new QRadioButton(QString::fromLatin1(name)));
    }
    mainLayout->addWidget(protocols);
    auto area = new QScrollArea;
    auto inner = new QWidget;
    auto innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    area->setWidget(inner);
    area->setWidgetResizable(true);
    area->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    area->setFrameStyle(QFrame::NoFrame);
    auto own = new QGroupBox(QStringLiteral("Encrypt to self:"));
    auto ownGrid = new QGridLayout(own);
    for (int i = 0; i < combos - labels; ++i) {
        ownGrid->addWidget(plainRow(icon, stacks, QStringLiteral("bench1@example.org")), ownGrid->rowCount(), 0, 1, 2);
    }
    innerLayout->addWidget(own);
    auto others = new QGroupBox(QStringLiteral("Encrypt to others:"));
    auto othersGrid = new QGridLayout(others);
    for (int i = 0; i < labels; ++i) {
        const QString address = QStringLiteral("bench%1@example.org").arg(6 + 5 * i);
        auto label = new QLabel(address);
        label->setTextFormat(Qt::PlainText);
        othersGrid->addWidget(label, othersGrid->rowCount(), 0);
        othersGrid->addWidget(plainRow(icon, stacks, address), othersGrid->rowCount(), 0, 1, 2);
    }
    innerLayout->addWidget(others);
    innerLayout->addStretch(-1);
    mainLayout->addWidget(area);
    mainLayout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    dialog->setLayout(mainLayout);
    if (const QScreen *screen = dialog->screen()) {
        const QSize size = screen->size();
        dialog->resize(size.width() / 3, std::min(size.height() / 2, dialog->sizeHint().height()));
    }
    dialog->open();
    PlainTimes times;
    times.start = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    QCoreApplication::processEvents();
    for (const PlainStack &stack : stacks) {
        stack.model->setStringList(listing);
        stack.filter->setFilterFixedString(stack.address);
        stack.filter->setSourceModel(stack.model);
        stack.sort->setSourceModel(stack.filter);
        stack.sort->sort(0);
        stack.combo->setModel(stack.sort);
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    times.ready = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    dialog->deleteLater();
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    // The dialog needs a screen, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption homedir(QStringLiteral("homedir"),
        QStringLiteral("GnuPG home made by make-bench-home.sh (default: hand-made keys)."), QStringLiteral("DIR"));
    const QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("Resolutions to time (default 200)."),
        QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption dialogRounds(QStringLiteral("dialog-rounds"),
        QStringLiteral("Approval dialogs to time (default 5)."), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption quick(
        QStringLiteral("quick"), QStringLiteral("Check one resolution of the hand-made keys; no timing."));
    parser.addOption(homedir);
    parser.addOption(rounds);
    parser.addOption(dialogRounds);
    parser.addOption(quick);
    parser.process(app);
    const bool checking = parser.isSet(quick);
    const Bench::BenchHome home("vemo-bench-resolver",
        checking ? Bench::BenchHome::TestRunner : Bench::BenchHome::GivenOrOwn, parser.value(homedir));
    if (!home.isValid()) {
        return 2;
    }
    const int n = checking ? 1 : std::max(1, parser.value(rounds).toInt());
    GpgME::initializeLibrary();

    Vemo::Test::KeyArena arena;
    int result = 0;
    {
        std::shared_ptr<Vemo::KeyCache> cache = Vemo::KeyCache::mutableInstance();
        const auto listStart = Clock::now();
        if (home.isGiven()) {
            cache->keys();
        } else {
            std::vector<GpgME::Key> keys;
            makeKeys(arena, keys, "bench", 10000, GpgME::OpenPGP);
            makeKeys(arena, keys, "cert", 300, GpgME::CMS);
            cache->setKeys(keys);
        }
        const double listMs = std::chrono::duration<double, std::milli>(Clock::now() - listStart).count();

        std::vector<Vemo::KeyGroup> groups;
        QStringList recipients;
        for (int g = 0; g < 5; ++g) {
            std::vector<GpgME::Key> members;
            for (int m = 0; m < 4; ++m) {
                const std::string address = "bench" + std::to_string(1000 + 4 * g + m) + "@example.org";
                members.push_back(
                    cache->findBestByMailBox(address.c_str(), GpgME::OpenPGP, Vemo::KeyCache::EncryptUsage));
            }
            const QString name = QStringLiteral("team%1@example.org").arg(g + 1);
            groups.emplace_back(name, name, members, Vemo::KeyGroup::ApplicationConfig);
            recipients << name;
        }
        cache->setGroups(groups);
        for (int i = 0; i < 35; ++i) {
            recipients << QStringLiteral("Bench User <bench%1@example.org>").arg(100 + 97 * i);
        }
        for (int i = 0; i < 5; ++i) {
            recipients << QStringLiteral("cert%1@example.org").arg(10 + 50 * i);
            recipients << QStringLiteral("nobody%1@example.net").arg(i);
        }

        Vemo::KeyResolverCore::Result last;
        std::vector<double> times;
        times.reserve(n);
        int lookups = 0;
        int flags = 0;
        int keysFound = 0;
        for (int round = 0; round < n; ++round) {
            const auto start = Clock::now();
            Vemo::KeyResolverCore core(true, true, GpgME::UnknownProtocol);
            core.setMinimumValidity(GpgME::UserID::Unknown);
            core.setSender(QStringLiteral("Bench User 1 <bench1@example.org>"));
            core.setRecipients(recipients);
            const Vemo::KeyResolverCore::Result r = core.resolve();
            last = r;
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            lookups = Vemo::Tests::KeyResolverCoreLookups::count(core);
            flags = r.flags;
            keysFound = 0;
            for (const auto &keys : r.solution.encryptionKeys) {
                keysFound += int(keys.size());
            }
        }
        if (!checking) {
            std::printf("keys in the cache: %zu (%s, ready in %.0f ms)\n", cache->keys().size(),
                home.isGiven() ? "engine home" : "hand-made", listMs);
            std::printf("recipients: %lld plus the sender; result flags 0x%x, %d encryption keys\n",
                static_cast<long long>(recipients.size()), flags, keysFound);
            std::printf("full resolution: median %.3f ms over %d rounds (min %.3f ms)\n", median(times), n,
                *std::min_element(times.begin(), times.end()));
            std::printf("key cache look-ups per resolution: %d (%.2f us each, all work included)\n", lookups,
                1000.0 * median(times) / std::max(1, lookups));
        }
        if (flags & Vemo::KeyResolverCore::ResolutionError) {
            result = 1;
        }
        if (checking) {
            int differences = 0;
            const auto expect
                = [&](const QString &what, const std::vector<GpgME::Key> &got, const std::vector<GpgME::Key> &wanted) {
                      const auto fingerprints = [](const std::vector<GpgME::Key> &keys) {
                          QStringList result;
                          for (const GpgME::Key &key : keys) {
                              result << QString::fromLatin1(key.primaryFingerprint());
                          }
                          result.sort();
                          return result;
                      };
                      if (fingerprints(got) != fingerprints(wanted)) {
                          std::printf("differs: %s\n", qPrintable(what));
                          ++differences;
                      }
                  };
            const auto best = [&](const QString &address, GpgME::Protocol protocol, Vemo::KeyCache::KeyUsage usage) {
                const GpgME::Key key
                    = Vemo::Test::referenceBestByMailBox(*cache, address.toUtf8().constData(), protocol, usage);
                return key.isNull() ? std::vector<GpgME::Key>() : std::vector<GpgME::Key> {key};
            };
            const auto &solution = last.solution;
            for (auto it = solution.encryptionKeys.cbegin(); it != solution.encryptionKeys.cend(); ++it) {
                const QString &address = it.key();
                const auto group = std::find_if(
                    groups.begin(), groups.end(), [&address](const Vemo::KeyGroup &g) { return g.name() == address; });
                if (group != groups.end()) {
                    expect(address, it.value(), std::vector<GpgME::Key>(group->keys().begin(), group->keys().end()));
                    continue;
                }
                const GpgME::Protocol protocol
                    = it.value().empty() ? GpgME::OpenPGP : GpgME::Protocol(it.value().front().protocol());
                expect(address, it.value(), best(address, protocol, Vemo::KeyCache::EncryptUsage));
            }
            expect(QStringLiteral("signing keys"), solution.signingKeys,
                best(QStringLiteral("bench1@example.org"),
                    solution.protocol == GpgME::CMS ? GpgME::CMS : GpgME::OpenPGP, Vemo::KeyCache::SignUsage));
            std::printf("%lld addresses checked: %d differences\n",
                static_cast<long long>(solution.encryptionKeys.size()), differences);
            result = result || differences > 0 || solution.encryptionKeys.isEmpty();
        }

        // The approval dialog for 200 recipients (a few in the quick check).
        QStringList many;
        const int openpgp = checking ? 6 : 180;
        const int x509 = checking ? 2 : 10;
        for (int i = 0; i < openpgp; ++i) {
            many << QStringLiteral("bench%1@example.org").arg(6 + (i * 5) % 995);
        }
        for (int i = 0; i < x509; ++i) {
            many << QStringLiteral("cert%1@example.org").arg(1 + (i * 29) % 300);
        }
        for (int i = 0; i < (checking ? 2 : 10); ++i) {
            many << QStringLiteral("unknown%1@example.net").arg(i);
        }
        QWidget parent;
        std::vector<double> starts;
        std::vector<double> readies;
        std::vector<double> refreshes;
        int combos = 0;
        int differences = 0;
        for (int round = 0, dialogs = checking ? 1 : std::max(1, parser.value(dialogRounds).toInt()); round < dialogs;
            ++round) {
            const ApprovalTimes t = openApproval(QStringLiteral("bench1@example.org"), many, &parent);
            if (t.differences < 0) {
                result = 1;
                break;
            }
            starts.push_back(t.start);
            readies.push_back(t.ready);
            refreshes.push_back(t.refresh);
            combos = t.combos;
            differences = std::max(differences, t.differences);
        }
        if (!starts.empty() && !checking) {
            std::printf("approval for %lld recipients (%d combos): KeyResolver::start median %.1f ms (goal 50 ms), "
                        "dialog ready median %.1f ms (goal 300 ms) over %zu rounds\n",
                static_cast<long long>(many.size()), combos, median(starts), median(readies), starts.size());
            QStringList listing;
            for (const GpgME::Key &key : cache->keys()) {
                listing.push_back(Vemo::Formatting::summaryLine(key));
            }
            std::vector<double> plainStarts;
            std::vector<double> plainReadies;
            for (std::size_t round = 0; round < starts.size(); ++round) {
                const PlainTimes plain = plainDialogMs(&parent, combos, int(many.size()), listing);
                plainStarts.push_back(plain.start);
                plainReadies.push_back(plain.ready);
            }
            std::printf("the same widgets and proxies in plain Qt, opened as start opens them: median %.1f ms; "
                        "their lists filled, filtered and shown: median %.1f ms\n",
                median(plainStarts), median(plainReadies));
            std::printf(
                "the same keys set into the key cache while that dialog is open: median %.1f ms\n", median(refreshes));
        }
        if (checking) {
            std::printf("approval dialog for %lld recipients: %d rows without the resolution's key\n",
                static_cast<long long>(many.size()), differences);
        }
        result = result || differences > 0;

        cache->setGroups({});
        cache->setKeys({});
    }
    return result;
}
