// The user-ID proxy over a flat key list model filled by hand: one row per OpenPGP user ID, per
// distinct certificate address and per group, the texts of its rows, the mapping both ways, and
// the rebuild on every change of the source, all under the model tester.

#include <Vemo/models/useridproxymodel.h>

#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/engine/systeminfo.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/qgpgme/metatypes.h>

#include "modelsignals.h"
#include "support/highcontrast.h"
#include "support/keybuilder.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QStandardPaths>
#include <QTest>

#include <Vemo/platform/tvcolorschememanager.h>

#include <memory>

using namespace Vemo;
using Model = AbstractKeyListModel;

namespace {

constexpr long created = 1709640000;

QByteArray fingerprintOf(char digit)
{
    return QByteArray(40, digit);
}

Test::KeyBuilder baseKey(Test::KeyArena &arena, char digit, GpgME::Protocol protocol)
{
    Test::KeyBuilder b = arena.key();
    const QByteArray fpr = fingerprintOf(digit);
    b.fingerprint(fpr.constData()).protocol(protocol).keyListMode(0x1);
    b.subkey().capabilities("sce").timestamp(created);
    return b;
}

// "A": an OpenPGP key with three user IDs.
GpgME::Key openPGPKey(Test::KeyArena &arena, char digit = 'A')
{
    Test::KeyBuilder b = baseKey(arena, digit, GpgME::OpenPGP);
    b.userID("Alice <alice@example.org>").name("Alice").email("alice@example.org").lastUpdate(created);
    b.userID("Alice Work <Alice.Work@Example.COM>").name("Alice Work").email("Alice.Work@Example.COM");
    b.userID("Ally <ally@example.net>").name("Ally").email("ally@example.net");
    return b.key();
}

// "C": a certificate whose subject has no address, then the same address twice.
GpgME::Key certificateWithAddresses(Test::KeyArena &arena)
{
    Test::KeyBuilder b = baseKey(arena, 'C', GpgME::CMS);
    b.userID("CN=Leaf User,O=Test");
    b.userID("<leaf@example.org>").email("<leaf@example.org>");
    b.userID("<Leaf@Example.org>").email("<leaf@example.org>");
    b.userID("<other@example.org>").email("<other@example.org>");
    return b.key();
}

// "D": a certificate without any address.
GpgME::Key certificateWithoutAddress(Test::KeyArena &arena)
{
    Test::KeyBuilder b = baseKey(arena, 'D', GpgME::CMS);
    b.userID("CN=Server,O=Test");
    b.userID("CN=Server Alias,O=Test");
    return b.key();
}

QString rowText(const QAbstractItemModel &model, int row)
{
    const auto userID = model.index(row, 0).data(UserIDRole).value<GpgME::UserID>();
    if (userID.isNull()) {
        return QStringLiteral("group:") + model.index(row, Model::NameColumn).data().toString();
    }
    return QString::fromLatin1(userID.parent().primaryFingerprint()).left(1) + QLatin1Char(' ')
        + QString::fromUtf8(userID.id());
}

QStringList rowsOf(const QAbstractItemModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows << rowText(model, row);
    }
    return rows;
}

} // namespace

class UserIDProxyModelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::KeyArena> arena;
    std::unique_ptr<QObject> owner;
    Model *source = nullptr;
    UserIDProxyModel *proxy = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;

    void fill()
    {
        source->setKeys({openPGPKey(*arena), certificateWithAddresses(*arena), certificateWithoutAddress(*arena)});
        source->setGroups({KeyGroup(QStringLiteral("g1"), QStringLiteral("Friends"), {}, KeyGroup::ApplicationConfig)});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Revoked keys look red on blue; a user ID matches only when it is revoked too.
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY(QDir().mkpath(config));
        QFile file(config + QStringLiteral("/libvemorarc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Key Filter #1]\nid=revoked-look\nis-revoked=true\nforeground-color=255,0,0\n"
                   "background-color=0,0,255\nmatch-contexts=appearance\n");
    }

    void init()
    {
        arena = std::make_unique<Test::KeyArena>();
        owner = std::make_unique<QObject>();
        source = Model::createFlatKeyListModel(owner.get());
        proxy = new UserIDProxyModel(owner.get());
        proxy->setSourceModel(source);
        tester
            = std::make_unique<QAbstractItemModelTester>(proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        tester.reset();
        owner.reset();
        arena.reset();
    }

    void oneRowPerIdentity()
    {
        fill();
        QCOMPARE(rowsOf(*proxy),
            QStringList({
                "A Alice <alice@example.org>",
                "A Alice Work <Alice.Work@Example.COM>",
                "A Ally <ally@example.net>",
                // The first of the two user IDs with one address stands for it.
                "C <leaf@example.org>",
                "C <other@example.org>",
                "D CN=Server,O=Test",
                "group:Friends",
            }));
        QCOMPARE(proxy->columnCount(), int(Model::ColumnCount));
        QCOMPARE(proxy->headerData(Model::EMailColumn, Qt::Horizontal),
            source->headerData(Model::EMailColumn, Qt::Horizontal));

        const QList<int> sourceRows = {0, 0, 0, 1, 1, 2, 3};
        for (int row = 0; row < proxy->rowCount(); ++row) {
            const QModelIndex index = proxy->index(row, Model::KeyIDColumn);
            QCOMPARE(proxy->mapToSource(index), source->index(sourceRows[row], Model::KeyIDColumn));
            // Columns that do not describe a user ID are the key's.
            QCOMPARE(index.data(), proxy->mapToSource(index).data());
        }
        // A key's row in the source maps to its first user ID.
        QCOMPARE(proxy->mapFromSource(source->index(0, Model::EMailColumn)), proxy->index(0, Model::EMailColumn));
        QCOMPARE(proxy->mapFromSource(source->index(1, 0)), proxy->index(3, 0));
        QCOMPARE(proxy->mapFromSource(source->index(3, 2)), proxy->index(6, 2));
        QVERIFY(!proxy->mapFromSource({}).isValid());

        // Flat, and nothing outside the list.
        QVERIFY(!proxy->index(7, 0).isValid());
        QVERIFY(!proxy->index(0, Model::ColumnCount).isValid());
        QVERIFY(!proxy->index(0, 0, proxy->index(0, 0)).isValid());
        QCOMPARE(proxy->rowCount(proxy->index(0, 0)), 0);
        QCOMPARE(proxy->sibling(2, 3, proxy->index(0, 0)), proxy->index(2, 3));
    }

    void textsOfTheRows()
    {
        fill();
        // OpenPGP rows show their own name; certificate rows the certificate's name and their own address.
        QCOMPARE(proxy->index(1, Model::NameColumn).data().toString(), QStringLiteral("Alice Work"));
        QCOMPARE(proxy->index(1, Model::EMailColumn).data().toString(), QStringLiteral("Alice.Work@Example.COM"));
        QCOMPARE(proxy->index(4, Model::NameColumn).data().toString(), QStringLiteral("Leaf User"));
        QCOMPARE(proxy->index(4, Model::EMailColumn).data().toString(),
            Formatting::prettyEMail(proxy->index(4, 0).data(UserIDRole).value<GpgME::UserID>()));
        QVERIFY(proxy->index(4, Model::EMailColumn).data().toString().contains(QLatin1String("other@example.org")));
        QCOMPARE(proxy->index(0, Model::LastUpdateColumn).data(Qt::EditRole).toDate(), QDate(2024, 3, 5));
        QCOMPARE(proxy->index(0, Model::LastUpdateColumn).data().toString(), Formatting::dateString(created));
        QCOMPARE(proxy->index(2, Model::SummaryColumn).data(ClipboardRole).toString(),
            Formatting::summaryLine(proxy->index(2, 0).data(UserIDRole).value<GpgME::UserID>()));

        // Every other role is the key's.
        for (int role : {int(FingerprintRole), int(Qt::ToolTipRole), int(Qt::FontRole)}) {
            QCOMPARE(proxy->index(2, 0).data(role), source->index(0, 0).data(role));
        }
        QCOMPARE(
            proxy->key(proxy->index(2, 0)).primaryFingerprint(), source->key(source->index(0, 0)).primaryFingerprint());

        // A group row is the source's row, whatever the role.
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::FontRole)}) {
            QCOMPARE(proxy->index(6, 0).data(role), source->index(3, 0).data(role));
        }
        QCOMPARE(proxy->index(6, 0).data(Qt::DecorationRole).value<QIcon>().name(),
            source->index(3, 0).data(Qt::DecorationRole).value<QIcon>().name());
        QVERIFY(!proxy->index(6, 0).data(UserIDRole).isValid());
        QCOMPARE(proxy->group(proxy->index(6, 0)).id(), QStringLiteral("g1"));
    }

    void keyLookUps()
    {
        fill();
        const GpgME::Key key = source->key(source->index(1, 0));
        QVERIFY(!proxy->index(key).isValid());
        QVERIFY(!proxy->index(source->group(source->index(3, 0))).isValid());
        QCOMPARE(proxy->indexes({key}), QList<QModelIndex>({proxy->index(3, 0)}));
    }

    void everySourceChangeRebuildsOnce()
    {
        fill();
        ModelSignals spy(proxy);

        const GpgME::Key added = openPGPKey(*arena, 'B');
        source->addKey(added);
        QCOMPARE(spy.resets.size(), 1);
        QCOMPARE(proxy->rowCount(), 10);
        QCOMPARE(rowText(*proxy, 3), QStringLiteral("B Alice <alice@example.org>"));

        source->removeKey(added);
        QCOMPARE(spy.resets.size(), 2);
        QCOMPARE(proxy->rowCount(), 7);
        QCOMPARE(rowText(*proxy, 3), QStringLiteral("C <leaf@example.org>"));

        source->setData(source->index(3, 0),
            QVariant::fromValue(
                KeyGroup(QStringLiteral("g1"), QStringLiteral("Renamed"), {}, KeyGroup::ApplicationConfig)));
        QCOMPARE(spy.resets.size(), 3);
        QCOMPARE(rowText(*proxy, 6), QStringLiteral("group:Renamed"));

        source->clear();
        QCOMPARE(proxy->rowCount(), 0);
        QCOMPARE(spy.inserts.size(), 0);
        QCOMPARE(spy.removes.size(), 0);
    }

    // A revoked key with a user ID that is not revoked: the user ID's own row has no colours, the
    // key's row has. Run here with the high-contrast check as the process found it, and once more
    // in a child process that has it switched on: there a user-ID row has its key's colours, which
    // are none until the application chooses a colour scheme of its own.
    void coloursInHighContrast()
    {
        Test::KeyBuilder b = baseKey(*arena, 'R', GpgME::OpenPGP);
        b.revoked();
        b.userID("Rita <rita@example.net>").name("Rita").email("rita@example.net");
        source->setKeys({b.key()});
        const QModelIndex row = proxy->index(0, Model::NameColumn);
        const QModelIndex keyRow = source->index(0, Model::NameColumn);

        if (!SystemInfo::isHighContrastModeActive()) {
            QCOMPARE(keyRow.data(Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 255));
            QVERIFY(!row.data(Qt::BackgroundRole).isValid());
            QVERIFY(!row.data(Qt::ForegroundRole).isValid());

            QCOMPARE(Test::runInHighContrast("coloursInHighContrast"), 0);
            return;
        }

        QVERIFY(!row.data(Qt::BackgroundRole).isValid());
        TvColorSchemeManager::instance()->activateScheme(QStringLiteral("Test Scheme"));
        QCOMPARE(row.data(Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 255));
        QCOMPARE(row.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        TvColorSchemeManager::instance()->activateScheme(QString());
    }

    // Removing an issuer from a large tree rebuilds the list once, not once per certificate that
    // it issued.
    void removingAnIssuerRebuildsOnce()
    {
        Model *tree = Model::createHierarchicalKeyListModel(owner.get());
        std::vector<GpgME::Key> certificates;
        Test::KeyBuilder issuer = baseKey(*arena, 'I', GpgME::CMS);
        issuer.chainID(fingerprintOf('I').constData()).userID("CN=Issuer");
        certificates.push_back(issuer.key());
        for (int i = 0; i < 300; ++i) {
            Test::KeyBuilder b = arena->key();
            const QByteArray fpr = QByteArray::number(i).rightJustified(40, '0');
            b.fingerprint(fpr.constData())
                .protocol(GpgME::CMS)
                .keyListMode(0x1)
                .chainID(fingerprintOf('I').constData());
            b.subkey().capabilities("sce").timestamp(created);
            b.userID("CN=Leaf").email("<leaf@example.org>");
            certificates.push_back(b.key());
        }
        tree->setKeys(certificates);
        proxy->setSourceModel(tree);
        QCOMPARE(proxy->rowCount(), 1);

        ModelSignals spy(proxy);
        tree->removeKey(certificates.front());
        QCOMPARE(spy.resets.size(), 1);
        QCOMPARE(proxy->rowCount(), 300);
    }

    void newSourceAndClone()
    {
        fill();
        QScopedPointer<UserIDProxyModel> copy(proxy->clone());
        QCOMPARE(copy->QObject::parent(), owner.get());
        QCOMPARE(copy->sourceModel(), source);
        QCOMPARE(rowsOf(*copy), rowsOf(*proxy));

        Model *other = Model::createFlatKeyListModel(owner.get());
        other->setKeys({certificateWithoutAddress(*arena)});
        proxy->setSourceModel(other);
        QCOMPARE(rowsOf(*proxy), QStringList({"D CN=Server,O=Test"}));
        // The old source no longer reaches this proxy.
        source->clear();
        QCOMPARE(proxy->rowCount(), 1);
        delete other;
        QCOMPARE(proxy->rowCount(), 0);
    }
};

QTEST_MAIN(UserIDProxyModelTest)
#include "tst_useridproxymodel.moc"
