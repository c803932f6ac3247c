// The smart-card locations of secret subkeys, from "Token" lines written into the private key
// files of a copy of the fixture home (no card reader needed).

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>
#include <Vemo/keycache/smartcardkeyinfo.h>

#include <Vemo/engine/gnupg.h>

#include "support/cachedkeys.h"
#include "support/fixturekeys.h"
#include "support/keybuilder.h"
#include "support/timefactor.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gpgme++/key.h>

using namespace Vemo;
using Vemo::Test::KeyArena;

namespace {

// Cleanup deletes the files of exactly these two keygrips after every test, so each test starts
// without them and must write the file it needs.
const char gripA[] = "AAAA00000000000000000000000000000000000A";
const char gripB[] = "BBBB00000000000000000000000000000000000B";

// The key file path is the private keys directory joined with "<grip>.key", with the grip read as
// Latin-1.
QString keyFilePath(const QByteArray &grip)
{
    return QDir(gnupgPrivateKeysDirectory()).filePath(QString::fromLatin1(grip) + QStringLiteral(".key"));
}

// Succeeds only if the file opens and every byte is written. The default WriteOnly mode truncates
// an existing file, so passing Append is the way to add a line after key material that is already
// there.
bool writeKeyFile(const QByteArray &grip, const QByteArray &content, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(keyFilePath(grip));
    return file.open(mode) && file.write(content) == content.size();
}

// "serial|keyRef|label" per record.
QStringList describe(const std::vector<SmartCardKeyInfo> &cards)
{
    // Empty fields keep their separators, so a record without a label reads "SN|REF|" and can be
    // told apart from one with a label.
    QStringList result;
    for (const auto &card : cards) {
        result << card.serialNumber + QLatin1Char('|') + card.keyRef + QLatin1Char('|') + card.label;
    }
    return result;
}

} // namespace

class KeyCacheCardsTest : public QObject
{
    Q_OBJECT

private:
    // The arena owns the key records that the built keys point into. Cleanup checks that no handle
    // still refers to them before it frees the arena.
    std::unique_ptr<KeyArena> arena;
    // This is the process-wide mutable instance, the same object in every test. Cleanup empties it
    // so that keys and cards from one test do not leak into the next.
    std::shared_ptr<KeyCache> cache;

    // Builds a secret key with a single certify-and-sign subkey that is also marked secret and
    // carries the given keygrip. The card look-ups tested here are keyed by that subkey's grip.
    GpgME::Key secretKey(const char *fpr, const char *grip, GpgME::Protocol protocol = GpgME::OpenPGP)
    {
        auto b = arena->key();
        b.fingerprint(fpr).protocol(protocol).secret();
        b.subkey().capabilities("cs").secret().keyGrip(grip);
        return b.key();
    }

private Q_SLOTS:
    void initTestCase()
    {
        GpgME::initializeLibrary();
        // Key files can only be written once the directory exists. mkpath also returns true when
        // the directory is already there.
        QVERIFY(QDir().mkpath(gnupgPrivateKeysDirectory()));
    }

    void init()
    {
        // A fresh arena each time, while the cache stays the shared instance from
        // KeyCache::mutableInstance.
        arena = std::make_unique<KeyArena>();
        cache = KeyCache::mutableInstance();
    }

    void cleanup()
    {
        // The order matters. The cache must drop its key handles before the reference count is
        // checked, and the arena may only be freed once that count is zero. Removing the two key
        // files afterwards is harmless if a test never wrote them.
        Test::emptyKeyCache(cache);
        QCOMPARE(arena->referencedKeys(), 0);
        arena.reset();
        QFile::remove(keyFilePath(gripA));
        QFile::remove(keyFilePath(gripB));
    }

    void beforeTheFirstListing()
    {
        // A card query on a cache that was never listed returns nothing. It neither marks the
        // cache initialized nor starts a background refresh, as the two checks after it confirm.
        QVERIFY(!cache->initialized());
        const GpgME::Key key = secretKey("AAAA000000000000000000000000000000000001", gripA);
        QVERIFY(cache->cardsForSubkey(key.subkey(0)).empty());
        QVERIFY(!cache->initialized());
        QVERIFY(!Testing::KeyCacheIndexes(*cache).refreshRunning());
    }

    // The rows pin down the parsing. The first field only has to begin with "Token" at column 0,
    // so "TokenX:" counts and " Token:" does not. Serial and key reference are the second and
    // third fields, and the fourth field is not checked. The fifth field is the label, with "+"
    // read as a space and %XX escapes decoded as UTF-8 bytes; further fields are dropped.
    void tokenLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("three fields and a line end")
            << QByteArray("Token: SN2 KEYREF2\n") << QStringList {"SN2|KEYREF2|"};
        QTest::newRow("label with plus and escape")
            << QByteArray("Token: D2760001240103040006123456780000 OPENPGP.3 - My+Card%20Label\n")
            << QStringList {"D2760001240103040006123456780000|OPENPGP.3|My Card Label"};
        QTest::newRow("label with escaped UTF-8")
            << QByteArray("Token: SN REF - K%C3%BCrbis+%2B1\n") << QStringList {QStringLiteral("SN|REF|Kürbis +1")};
        QTest::newRow("fields beyond the label")
            << QByteArray("Token: SN REF - Lbl extra words\n") << QStringList {"SN|REF|Lbl"};
        // A dash with nothing after it still yields a record, with an empty label.
        QTest::newRow("four fields") << QByteArray("Token: SN REF -\n") << QStringList {"SN|REF|"};
        // Every matching line in the file gives its own record, in file order. Lines such as
        // "Created:" and "Key:" are passed over.
        QTest::newRow("two lines in file order, other lines skipped") << QByteArray(
            "Created: 20240101T000000\nToken: SN1 REF1 - One\nKey: (private-key)\nToken: SN2 REF2 - Two\n")
                                                                      << QStringList {"SN1|REF1|One", "SN2|REF2|Two"};
        // With fewer than three fields no record is made at all, rather than one with an empty key
        // reference.
        QTest::newRow("two fields") << QByteArray("Token: only2\n") << QStringList {};
        QTest::newRow("word that begins with Token")
            << QByteArray("TokenX: SN3 REF3 x Lbl\n") << QStringList {"SN3|REF3|Lbl"};
        QTest::newRow("not at the start of the line") << QByteArray(" Token: SN REF\n") << QStringList {};
        // A final line without a line end is still parsed.
        QTest::newRow("last line without line end") << QByteArray("Token: SN REF") << QStringList {"SN|REF|"};
        QTest::newRow("empty file") << QByteArray() << QStringList {};
    }

    void tokenLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);

        // The file must be in place before setKeys, because the card map is built from the key
        // files when keys are set, not when it is queried.
        QVERIFY(writeKeyFile(gripA, content));
        const GpgME::Key key = secretKey("AAAA000000000000000000000000000000000001", gripA);
        cache->setKeys({key});
        QCOMPARE(describe(cache->cardsForSubkey(key.subkey(0))), expected);
    }

    // Four subkeys that get no cards. The first is not secret, though its grip's file has a Token
    // line, so only secret subkeys are looked up. The second has a grip string with a comma in it,
    // which is taken as one whole grip and matches no file. The third has no file, and the fourth
    // is a null subkey.
    void subkeysWithoutEntry()
    {
        QVERIFY(writeKeyFile(gripA, "Token: SN REF\n"));
        auto pub = arena->key();
        pub.fingerprint("AAAA000000000000000000000000000000000001").protocol(GpgME::OpenPGP);
        pub.subkey().capabilities("cs").keyGrip(gripA);
        const QByteArray joined = QByteArray(gripA) + ',' + gripB;
        const GpgME::Key combined = secretKey("BBBB000000000000000000000000000000000002", joined.constData());
        const GpgME::Key noFile = secretKey("CCCC000000000000000000000000000000000003", gripB);
        cache->setKeys({pub.key(), combined, noFile});

        QVERIFY(cache->cardsForSubkey(pub.key().subkey(0)).empty());
        QVERIFY(cache->cardsForSubkey(combined.subkey(0)).empty());
        QVERIFY(cache->cardsForSubkey(noFile.subkey(0)).empty());
        QVERIFY(cache->cardsForSubkey(GpgME::Subkey()).empty());
    }

    // The OpenPGP and CMS keys share gripA, so both resolve to the same file and get the same
    // record.
    void sharedKeygripAndSingleInsert()
    {
        QVERIFY(writeKeyFile(gripA, "Token: SNA REFA - A\n"));
        QVERIFY(writeKeyFile(gripB, "Token: SNB REFB - B\n"));
        const GpgME::Key pgp = secretKey("AAAA000000000000000000000000000000000001", gripA);
        const GpgME::Key cms = secretKey("BBBB000000000000000000000000000000000002", gripA, GpgME::CMS);
        const GpgME::Key other = secretKey("CCCC000000000000000000000000000000000003", gripB);
        cache->setKeys({pgp, cms, other});
        QCOMPARE(describe(cache->cardsForSubkey(pgp.subkey(0))), QStringList {"SNA|REFA|A"});
        QCOMPARE(describe(cache->cardsForSubkey(cms.subkey(0))), QStringList {"SNA|REFA|A"});
        QCOMPARE(describe(cache->cardsForSubkey(other.subkey(0))), QStringList {"SNB|REFB|B"});

        // An insert rebuilds the map from its own keys only; remove and clear leave it.
        cache->insert(other);
        // After the insert of `other` the map holds only that key's grip, so `pgp` loses its card.
        QVERIFY(cache->cardsForSubkey(pgp.subkey(0)).empty());
        QCOMPARE(describe(cache->cardsForSubkey(other.subkey(0))), QStringList {"SNB|REFB|B"});
        // Neither removing the key nor clearing the cache touches the map, so `other` keeps its
        // card.
        cache->remove(other, KeyCache::NoNotification);
        cache->clear();
        QCOMPARE(describe(cache->cardsForSubkey(other.subkey(0))), QStringList {"SNB|REFB|B"});
    }

    void fixtureKeyAfterARefresh()
    {
        // A key from the copied fixture home that has a real private key file, so this test runs
        // against a listing from the engine.
        const GpgME::Key own = Test::fixtureKey(QStringLiteral("own-ed25519"));
        QVERIFY(!own.isNull());
        const GpgME::Subkey primary = own.subkey(0);
        QVERIFY(primary.isSecret());
        const QByteArray grip(primary.keyGrip());
        QVERIFY(QFile::exists(keyFilePath(grip)));
        // Append leaves the real key material intact and adds a Token line after it. The "%27"
        // escape and the "+" come back as an apostrophe and a space in the label.
        QVERIFY(writeKeyFile(grip, "Token: D2760001240103040006123456780000 OPENPGP.1 - Alice%27s+card\n",
            QIODevice::WriteOnly | QIODevice::Append));

        // The spy is set up before reload so that an early keyListingDone is not missed.
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        cache->reload();
        // scaledMs stretches the 30-second limit for slower machines.
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        // The subkey is taken from the key the refresh listed, since the listing replaces the keys
        // set earlier and the card map is rebuilt from it.
        const GpgME::Key &listed = cache->findByFingerprint(own.primaryFingerprint());
        QVERIFY(listed.subkey(0).isSecret());
        QCOMPARE(describe(cache->cardsForSubkey(listed.subkey(0))),
            QStringList {"D2760001240103040006123456780000|OPENPGP.1|Alice's card"});
        // The encryption subkey has a key file of its own without a "Token" line.
        QVERIFY(cache->cardsForSubkey(listed.subkey(1)).empty());
    }
};

QTEST_GUILESS_MAIN(KeyCacheCardsTest)
#include "tst_keycachecards.moc"
