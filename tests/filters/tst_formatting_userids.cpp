// User IDs that the engine splits into name, comment and address, made by gpg itself in the test
// home: where the split leaves part of the string out, every text that shows the name shows the
// whole user ID instead (key list cells, user-ID pane, tool tip, combo-box line, summary, key
// link); where it accounts for the whole string, the split stands.

#include <Vemo/filters/formatting.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/useridlistmodel.h>

#include <Vemo/keycache/keycache.h>

#include "support/cachedkeys.h"
#include "support/fixturekeys.h"

#include <QAbstractItemModelTester>
#include <QTest>
#include <QTextDocument>

#include <gpgme++/context.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace Vemo;
using namespace Vemo::Formatting;

namespace {

// The text without blanks, its characters in order: what it says, wherever it says it.
QString nonBlankCharacters(const QString &text)
{
    QString kept;
    for (QChar c : text) {
        if (c != u' ' && c != u'\t') {
            kept += c;
        }
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

QString plainTextOf(const QString &richText)
{
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

struct Case
{
    const char *row;
    const char *userID;
    // prettyName; whole: the user ID itself.
    const char *name;
    // What the e-mail cell shows.
    const char *email;
    // prettyUserID: the user ID on one line.
    const char *oneLine;
    // nameAndEmailForSummaryLine.
    const char *summary;
};

constexpr const char *whole = nullptr;

const Case cases[] = {
    // The engine keeps the first "<...>" and "(...)" and drops the rest.
    // The address is the first "<...>", as gpg's own look-up by address finds it.
    {"markup hides the address", "Hostile <b>x</b> &lt; <hostile@probe.test>", whole, "b", whole, whole},
    {"empty markup before the address", "Alice Probe <b></b> <evil@example.org>", whole, "b", whole, whole},
    {"second comment", "Ann (x) (y) <ann@example.org>", whole, "ann@example.org", whole, whole},
    {"second address", "Dan <dan@example.org> <eve@example.org>", whole, "dan@example.org", whole, whole},
    {"text after the address", "Eve <eve@example.org>junk", whole, "eve@example.org", whole, whole},
    // The engine drops blanks at the end of a part; what follows is still left out.
    {"blank in the comment, text after", "Ivy (x ) <ivy@example.org> hidden", whole, "ivy@example.org", whole, whole},
    {"blank in the address, text after", "Jo <jo@example.org >tail", whole, "jo@example.org ", whole, whole},
    // The split accounts for the whole string.
    {"name, comment, address", "Bob (work) <bob@example.org>", "Bob (work)", "bob@example.org",
        "Bob (work) <bob@example.org>", "Bob (work) <bob@example.org>"},
    {"comment after the address", "Carol <carol@example.org> (trail)", "Carol (trail)", "carol@example.org",
        "Carol (trail) <carol@example.org>", "Carol (trail) <carol@example.org>"},
    {"address alone", "<only@example.org>", "", "only@example.org", "<only@example.org>", "only@example.org"},
    {"name alone", "Just Name", "Just Name", "", "Just Name", "Just Name"},
    {"brackets inside the comment", "Fred (a<b>) <fred@example.org>", whole, "b", whole, whole},
    {"address only in a comment", "Trent (see <trent@probe.test>) <trent-real@probe.test>", whole, "trent@probe.test",
        whole, whole},
    {"address the usual check refuses", "<a>", "", "a", "<a>", "a"},
    {"brackets in brackets", "<<b>>", whole, "<b", whole, whole},
    {"blanks between the parts", "Gus   (g)   <gus@example.org>", "Gus (g)", "gus@example.org",
        "Gus (g) <gus@example.org>", "Gus (g) <gus@example.org>"},
    {"blanks and tabs inside the brackets", "Hal (h\t) <hal@example.org >", "Hal (h)", "hal@example.org ",
        "Hal (h) <hal@example.org >", "Hal (h) <hal@example.org >"},
};

// The fingerprints of the keys the engine itself lists for a search pattern.
QList<QByteArray> engineFinds(const QByteArray &pattern)
{
    std::unique_ptr<GpgME::Context> ctx(GpgME::Context::createForProtocol(GpgME::OpenPGP));
    QList<QByteArray> found;
    GpgME::Error error = ctx->startKeyListing(pattern.constData());
    while (!error) {
        const GpgME::Key key = ctx->nextKey(error);
        if (!error) {
            found << QByteArray(key.primaryFingerprint());
        }
    }
    ctx->endKeyListing();
    return found;
}

QString orWhole(const char *expected, const char *userID)
{
    return QString::fromUtf8(expected ? expected : userID);
}

} // namespace

class FormattingUserIDsTest : public QObject
{
    Q_OBJECT

private:
    std::map<QByteArray, QByteArray> fingerprints; // by user ID
    QByteArray certifiedFingerprint;
    std::vector<GpgME::Key> keys;

    GpgME::Key keyOf(const QByteArray &fingerprint) const
    {
        const auto found = std::find_if(keys.begin(), keys.end(),
            [&fingerprint](const GpgME::Key &key) { return fingerprint == key.primaryFingerprint(); });
        return found == keys.end() ? GpgME::Key() : *found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const Case &c : cases) {
            const QByteArray fingerprint = Test::makeKey(QString::fromUtf8(c.userID), QStringLiteral("ed25519"),
                QStringLiteral("cert"), QStringLiteral("never"));
            QVERIFY2(!fingerprint.isEmpty(), c.userID);
            fingerprints[c.userID] = fingerprint;
        }
        // One key certified by the keys whose user IDs hide part of themselves.
        certifiedFingerprint = Test::makeKey(QStringLiteral("Target <target@example.org>"), QStringLiteral("ed25519"),
            QStringLiteral("cert"), QStringLiteral("never"));
        QVERIFY(!certifiedFingerprint.isEmpty());
        for (const Case *c : {&cases[0], &cases[1]}) {
            QVERIFY(!Test::runGpg({QStringLiteral("--local-user"), QString::fromLatin1(fingerprints[c->userID]),
                                      QStringLiteral("--quick-sign-key"), QString::fromLatin1(certifiedFingerprint)})
                    .isEmpty());
        }
        keys = Test::listKeys(GpgME::OpenPGP, GpgME::Local | GpgME::Signatures | GpgME::Validate);
        QVERIFY(!keys.empty());
    }

    void cleanupTestCase() { keys.clear(); }

    void shownTexts_data()
    {
        QTest::addColumn<QByteArray>("userID");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("oneLine");
        QTest::addColumn<QString>("summary");
        for (const Case &c : cases) {
            QTest::newRow(c.row) << QByteArray(c.userID) << orWhole(c.name, c.userID) << QString::fromUtf8(c.email)
                                 << orWhole(c.oneLine, c.userID) << orWhole(c.summary, c.userID);
        }
    }

    void shownTexts()
    {
        QFETCH(QByteArray, userID);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, oneLine);
        QFETCH(QString, summary);
        const GpgME::Key key = keyOf(fingerprints[userID]);
        QVERIFY(!key.isNull());
        QCOMPARE(QByteArray(key.userID(0).id()), userID);

        // The formatting functions.
        QCOMPARE(prettyName(key), name);
        QCOMPARE(prettyName(key.userID(0)), name);
        QCOMPARE(prettyEMail(key), email);
        QCOMPARE(prettyUserID(key.userID(0)), oneLine);
        QCOMPARE(prettyNameAndEMail(key), oneLine);
        QCOMPARE(nameAndEmailForSummaryLine(key.userID(0)), summary);
        QCOMPARE(nameAndEmailForSummaryLine(key), summary);
        QCOMPARE(formatForComboBox(key),
            QString(oneLine + QStringLiteral(" (") + prettyID(key.keyID()) + QLatin1Char(')')).simplified());
        QVERIFY(summaryLine(key).startsWith(summary + QLatin1Char(' ')));
        // Whatever the user ID says is shown, and nothing else.
        QCOMPARE(nonBlankCharacters(oneLine), nonBlankCharacters(QString::fromUtf8(userID)));

        // Rich text shows the same as plain text.
        const QString toolTipText = plainTextOf(toolTip(key, UserIDs));
        QVERIFY2(toolTipText.contains(oneLine), qPrintable(toolTipText));
        QCOMPARE(plainTextOf(formatKeyLink(key)), name);

        // The key list's cells.
        std::unique_ptr<AbstractKeyListModel> list(AbstractKeyListModel::createFlatKeyListModel());
        QAbstractItemModelTester listTester(list.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        list->setKeys({key});
        QCOMPARE(list->index(0, AbstractKeyListModel::NameColumn).data().toString(), name);
        QCOMPARE(list->index(0, AbstractKeyListModel::EMailColumn).data().toString(), email);

        // The user-ID pane.
        UserIDListModel userIDs;
        QAbstractItemModelTester userIDsTester(&userIDs, QAbstractItemModelTester::FailureReportingMode::QtTest);
        userIDs.setKey(key);
        QCOMPARE(userIDs.index(0, 0).data().toString(), oneLine);
        QCOMPARE(plainTextOf(userIDs.index(0, 0).data(Qt::ToolTipRole).toString()), oneLine);
    }

    // An address after the one the engine split off is no address of the user ID for the engine's
    // own mailbox search, and none for the key cache either: only a text search finds the key.
    void hiddenAddressesAreNoMailboxes()
    {
        std::shared_ptr<KeyCache> cache = Test::fillKeyCache(keys);
        const std::pair<const Case *, QByteArray> hidden[]
            = {{&cases[0], "hostile@probe.test"}, {&cases[1], "evil@example.org"}};
        for (const auto &[c, address] : hidden) {
            QCOMPARE(engineFinds('<' + address + '>'), QList<QByteArray>());
            QCOMPARE(engineFinds(address), QList<QByteArray>({fingerprints[c->userID]}));
            QVERIFY(cache->findByEMailAddress(address.toStdString()).empty());
            // What is shown as the address is what the engine and the cache find the key under.
            const QString shown = prettyEMail(keyOf(fingerprints[c->userID]));
            QCOMPARE(shown, QStringLiteral("b"));
            QVERIFY(engineFinds("<b>").contains(fingerprints[c->userID]));
            const std::vector<GpgME::Key> indexed = cache->findByEMailAddress(shown.toStdString());
            QVERIFY(std::any_of(indexed.cbegin(), indexed.cend(),
                [&](const GpgME::Key &key) { return fingerprints[c->userID] == key.primaryFingerprint(); }));
        }
        Test::emptyKeyCache(cache);
    }

    // A certification shows its signer by the same rule.
    void certificationSigners()
    {
        const GpgME::Key key = keyOf(certifiedFingerprint);
        QVERIFY(!key.isNull());
        UserIDListModel userIDs;
        QAbstractItemModelTester tester(&userIDs, QAbstractItemModelTester::FailureReportingMode::QtTest);
        userIDs.setKey(key);
        const QModelIndex userID = userIDs.index(0, 0);
        QStringList shown;
        QStringList addresses;
        for (int row = 0; row < userIDs.rowCount(userID); ++row) {
            shown << userIDs.index(row, 1, userID).data().toString();
            addresses << userIDs.index(row, 2, userID).data().toString();
            QCOMPARE(prettyName(userIDs.signature(userIDs.index(row, 0, userID))), shown.constLast());
        }
        for (const Case *c : {&cases[0], &cases[1]}) {
            QVERIFY2(shown.contains(QString::fromUtf8(c->userID)), qPrintable(shown.join(QLatin1Char('|'))));
        }
        // The signers' addresses are those gpg's own mailbox rule finds them under.
        for (const QString &address : addresses) {
            QVERIFY2(address.isEmpty() || !engineFinds('<' + address.toUtf8() + '>').isEmpty(), qPrintable(address));
        }
    }
};

QTEST_MAIN(FormattingUserIDsTest)
#include "tst_formatting_userids.moc"
