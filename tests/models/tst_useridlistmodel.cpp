// The user-ID list model and its own-certifications proxy over hand-made keys: one row per
// signer, the nine columns with their accessible texts, remarks, escaping of signer texts, and
// the filter asking the key cache, under the model tester.

#include <Vemo/models/useridlistmodel.h>
#include <Vemo/models/useridlistproxymodel.h>

#include <Vemo/keycache/keycache.h>

#include "support/cachedkeys.h"
#include "support/keybuilder.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QIcon>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace Vemo;

namespace {

// Creation time shared by the subkeys and certifications; Bob's second and third certifications
// add 10 and 20 seconds to it, so the three differ only in time and in key-ID case.
constexpr long created = 1709640000;

// Key list mode Local | Signatures | SignatureNotations.
constexpr unsigned int withCertifications = 0x1 | 0x4 | 0x8;

// Builds a signer key whose fingerprint is forty copies of digit, so its last sixteen characters
// equal keyIDOf(digit), the key ID the certifications below name; secret is set on both key and
// subkey, which lets the proxy's filter tell B (secret) from C (public).
Test::KeyBuilder signer(Test::KeyArena &arena, char digit, bool secret)
{
    const QByteArray fpr(40, digit);
    Test::KeyBuilder b = arena.key();
    b.fingerprint(fpr.constData()).protocol(GpgME::OpenPGP).keyListMode(0x1 | 0x100).secret(secret);
    b.subkey().capabilities("sc").timestamp(created).secret(secret);
    b.userID("Signer <signer@example.org>").name("Signer").email("signer@example.org");
    return b;
}

// For example, 'B' gives "BBBBBBBBBBBBBBBB", always in the case passed in; the tests upper-case
// model values before comparing with it because one of Bob's certifications uses lower case.
QString keyIDOf(char digit)
{
    return QString(16, QLatin1Char(digit));
}

// A user ID certified three times by one signer (key IDs in two letter cases), once by a second
// signer with two remarks and a trust signature domain, and one user ID without certifications.
GpgME::Key certifiedKey(Test::KeyArena &arena)
{
    Test::KeyBuilder b = arena.key();
    // The Signatures mode bit tells the model that certifications were listed; the key of
    // keysWithoutCertificationsOrUserIDs lacks it and gets no child rows.
    b.fingerprint(QByteArray(40, 'A').constData()).protocol(GpgME::OpenPGP).keyListMode(withCertifications);
    b.subkey().capabilities("sc").timestamp(created);
    Test::UserIDBuilder alice = b.userID("Alice <alice@example.org>").name("Alice").email("alice@example.org");
    alice.signature("BBBBBBBBBBBBBBBB")
        .timestamp(created)
        .exportable()
        .sigClass(0x10)
        .signerUserID("Bob <bob@example.org>", "Bob", "bob@example.org");
    // Same signer as the line above, key ID in lower case: the test expects it merged into Bob's
    // single row, not a second one.
    alice.signature("bbbbbbbbbbbbbbbb")
        .timestamp(created + 10)
        .exportable()
        .sigClass(0x10)
        .signerUserID("Bob <bob@example.org>");
    alice.signature("BBBBBBBBBBBBBBBB")
        .timestamp(created + 20)
        .exportable()
        .sigClass(0x10)
        .signerUserID("Bob <bob@example.org>");
    alice.signature("CCCCCCCCCCCCCCCC")
        .timestamp(created)
        .signerUserID("<b>Mallory</b> <m@example.org>", "<b>Mallory</b>", "m@example.org")
        .notation("rem@gnupg.org", "first")
        .notation("other@example.org", "not a remark")
        .notation("rem@gnupg.org", "second");
    // A second user ID with no certifications: the top row that must stay childless, also under
    // the own-certifications filter.
    b.userID("Alice Work <work@example.org>").name("Alice Work").email("work@example.org");
    return b.key();
}

} // namespace

class UserIDListModelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::KeyArena> arena;
    // Set only by onlyOwnCertifications; cleanup empties it after every test.
    std::shared_ptr<KeyCache> cache;

private Q_SLOTS:
    // QtTest runs init before each test function, so every test builds its keys in a fresh arena.
    void init() { arena = std::make_unique<Test::KeyArena>(); }

    void cleanup()
    {
        // The cache is emptied first, while the arena whose builders made its keys still exists.
        Test::emptyKeyCache(cache);
        arena.reset();
    }

    void oneCertificationPerSigner()
    {
        UserIDListModel model;
        // Attached before setKey so the tester also checks the reset that filling the model
        // causes.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // An empty model has no columns; once a key is set there are nine.
        QCOMPARE(model.columnCount(), 0);
        model.setKey(certifiedKey(*arena));

        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 9);
        const QModelIndex alice = model.index(0, 0);
        QCOMPARE(alice.data().toString(), QStringLiteral("Alice <alice@example.org>"));
        QCOMPARE(QString::fromUtf8(model.userID(alice).id()), QStringLiteral("Alice <alice@example.org>"));
        // A user-ID row has a null signature; a certification row has a null user ID, as checked
        // in the loop below.
        QVERIFY(model.signature(alice).isNull());
        QCOMPARE(model.index(0, 3).data(Qt::AccessibleTextRole).toString(), QStringLiteral("User ID"));
        // Only column 0 carries children; other columns of a user-ID row report none.
        QCOMPARE(model.rowCount(model.index(0, 1)), 0);

        // The signer whose key IDs differ only in case counts once.
        QCOMPARE(model.rowCount(alice), 2);
        QStringList signers;
        for (int row = 0; row < 2; ++row) {
            const QModelIndex certification = model.index(row, 0, alice);
            QCOMPARE(model.parent(certification), alice);
            // Upper-cased because the merged row may keep Bob's lower-case key ID.
            signers << QString::fromLatin1(model.signature(certification).signerKeyID()).toUpper();
            QCOMPARE(
                QString::fromLatin1(certification.data(Qt::UserRole).value<const char *>()).toUpper(), signers.last());
            QVERIFY(model.userID(certification).isNull());
        }
        // Sorted since the test does not fix the order of signers under a user ID.
        signers.sort();
        QCOMPARE(signers, QStringList({keyIDOf('B'), keyIDOf('C')}));
        QCOMPARE(model.rowCount(model.index(1, 0)), 0);

        // Mixes both row kinds, a childless user ID and an invalid index: userIDs keeps only the
        // two user-ID rows, signatures only the two certification rows, and the invalid index adds
        // nothing.
        const QModelIndexList all = {alice, model.index(0, 0, alice), model.index(1, 0), model.index(1, 0, alice), {}};
        QCOMPARE(model.userIDs(all).size(), 2);
        QCOMPARE(model.signatures(all).size(), 2);
    }

    void columnsOfACertification()
    {
        UserIDListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setKey(certifiedKey(*arena));
        const QModelIndex alice = model.index(0, 0);
        // Finds a signer's row by key ID, returning -1 if absent, because the order of signer rows
        // is not fixed.
        const auto rowOf = [&](char digit) {
            for (int row = 0; row < model.rowCount(alice); ++row) {
                if (QString::fromLatin1(model.index(row, 0, alice).data(Qt::UserRole).value<const char *>()).toUpper()
                    == keyIDOf(digit)) {
                    return row;
                }
            }
            return -1;
        };
        const int bob = rowOf('B');
        const int mallory = rowOf('C');
        // Asked anew each time: setKey() replaces every item.
        const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
            return model.index(row, column, model.index(0, 0)).data(role).toString();
        };

        // Column 4 is "Exportable": a check mark (U+2713) or nothing, with "yes"/"no" for
        // accessibility.
        QCOMPARE(cell(bob, 4), QString(QChar(0x2713)));
        QCOMPARE(cell(bob, 4, Qt::AccessibleTextRole), QStringLiteral("yes"));
        QCOMPARE(cell(mallory, 4), QString());
        QCOMPARE(cell(mallory, 4, Qt::AccessibleTextRole), QStringLiteral("no"));
        // Remarks are off: no tags.
        QCOMPARE(cell(mallory, 7), QString());
        QCOMPARE(cell(mallory, 7, Qt::AccessibleTextRole), QStringLiteral("none"));
        // Column 8 is the trust-signature column; a certification without one reads "not
        // applicable" to accessibility.
        QCOMPARE(cell(bob, 8, Qt::AccessibleTextRole), QStringLiteral("not applicable"));
        // The certification row has an icon in column 3 only; column 2 has no decoration.
        QCOMPARE(model.index(bob, 3, alice).data(Qt::DecorationRole).typeId(), int(QMetaType::QIcon));
        QVERIFY(!model.index(bob, 2, alice).data(Qt::DecorationRole).isValid());

        // A signer's own texts never turn into markup.
        // The signer's first "<...>" is its address ("b"): the name alone would hide the rest.
        QCOMPARE(cell(mallory, 1), QStringLiteral("<b>Mallory</b> <m@example.org>"));
        // The display keeps the signer's text raw; the tooltip wraps it in a paragraph with every
        // angle bracket escaped.
        QCOMPARE(cell(mallory, 1, Qt::ToolTipRole),
            QStringLiteral("<p>&lt;b&gt;Mallory&lt;/b&gt; &lt;m@example.org&gt;</p>"));

        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("User ID / Certification Key ID"));
        QCOMPARE(
            model.headerData(8, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Trust Signature For"));
        // Nine columns, 0 to 8: column 9 and the vertical header give no data.
        QVERIFY(!model.headerData(9, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());

        model.enableRemarks(true);
        // Turning remarks on does not touch items already built; they stay empty until the key is
        // set again.
        QCOMPARE(cell(mallory, 7), QString());
        model.setKey(model.key());
        QCOMPARE(cell(mallory, 7), QStringLiteral("second"));
        QCOMPARE(cell(mallory, 7, Qt::AccessibleTextRole), QStringLiteral("second"));
    }

    void keysWithoutCertificationsOrUserIDs()
    {
        UserIDListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Test::KeyBuilder plain = arena->key();
        // Key list mode without the Signatures bit: its user ID gets no certification rows.
        plain.fingerprint(QByteArray(40, 'D').constData()).keyListMode(0x1);
        plain.userID("Dora <dora@example.org>");
        model.setKey(plain.key());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        QCOMPARE(model.columnCount(), 9);

        Test::KeyBuilder bare = arena->key();
        bare.fingerprint(QByteArray(40, 'E').constData());
        // A key without user IDs gives no rows, but the nine columns and their headers remain.
        model.setKey(bare.key());
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Exportable"));
    }

    // The pane's widest column: a view that sizes it by its contents gives it room for a user ID
    // of common length even before the key has one.
    void firstColumnHasRoomForAUserID()
    {
        UserIDListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Test::KeyBuilder bare = arena->key();
        bare.fingerprint(QByteArray(40, 'E').constData());
        model.setKey(bare.key());
        QTreeView view;
        view.setModel(&model);
        view.resize(1200, 300);
        // With no rows, both widths come from the header; column 1's section hint is its header
        // text alone, so column 0 must exceed it.
        view.resizeColumnToContents(0);
        view.resizeColumnToContents(1);
        const QFontMetrics metrics(view.font());
        QVERIFY(view.columnWidth(0)
            > metrics.horizontalAdvance(QStringLiteral("Alice Example <alice.example@example.org>")));
        QVERIFY(view.columnWidth(0) > view.header()->sectionSizeHint(1));
        // Only column 0 supplies a size hint; column 1 relies on its header text.
        QVERIFY(model.headerData(1, Qt::Horizontal, Qt::SizeHintRole).isNull());
    }

    void onlyOwnCertifications()
    {
        // The signer B is the user's own; C has no secret key; nobody knows D.
        cache = Test::fillKeyCache({signer(*arena, 'B', true).key(), signer(*arena, 'C', false).key()});
        Test::KeyBuilder b = arena->key();
        b.fingerprint(QByteArray(40, 'A').constData()).keyListMode(withCertifications);
        b.subkey().capabilities("sc").timestamp(created);
        Test::UserIDBuilder uid = b.userID("Alice <alice@example.org>");
        // Signer user IDs as the engine reports them (GpgME's order compares them).
        for (char digit : {'B', 'C', 'D'}) {
            // Signer user IDs are the same for all three, so only the key ID tells them apart.
            uid.signature(keyIDOf(digit).toLatin1().constData()).signerUserID("Signer <signer@example.org>");
        }
        b.userID("Alice Work <work@example.org>")
            .signature(keyIDOf('C').toLatin1().constData())
            .signerUserID("Signer <signer@example.org>");

        UserIDListModel model;
        model.setKey(b.key());
        UserIDListProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(&model);
        // Unfiltered, Alice keeps all three certifications.
        QCOMPARE(proxy.rowCount(proxy.index(0, 0)), 3);

        proxy.setShowOnlyOwnCertifications(true);
        // The filter drops certifications, never user IDs: both user-ID rows stay, and Work's lone
        // certification by C goes.
        QCOMPARE(proxy.rowCount(), 2);
        const QModelIndex alice = proxy.index(0, 0);
        QCOMPARE(proxy.rowCount(alice), 1);
        QCOMPARE(proxy.signature(proxy.index(0, 0, alice)).signerKeyID(), keyIDOf('B').toLatin1());
        QCOMPARE(proxy.rowCount(proxy.index(1, 0)), 0);
        QCOMPARE(
            QString::fromUtf8(proxy.userID(proxy.index(1, 0)).id()), QStringLiteral("Alice Work <work@example.org>"));

        proxy.setShowOnlyOwnCertifications(false);
        QCOMPARE(proxy.rowCount(proxy.index(0, 0)), 3);

        // A source that is not a user-ID list model: userID() then gives a null user ID.
        QSortFilterProxyModel other;
        proxy.setSourceModel(&other);
        QVERIFY(proxy.userID(proxy.index(0, 0)).isNull());
    }
};

// QTEST_MAIN creates the application object that the QTreeView in firstColumnHasRoomForAUserID
// needs.
QTEST_MAIN(UserIDListModelTest)
#include "tst_useridlistmodel.moc"
