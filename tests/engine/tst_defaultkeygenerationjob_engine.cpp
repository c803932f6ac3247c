/*
 * Generates a real OpenPGP key with DefaultKeyGenerationJob and no passphrase, in the engine home
 * that GNUPGHOME names. The test then lists the secret keys and checks that the new key matches
 * the default block: an RSA 2048 primary key that signs, a subkey that encrypts, and one user ID
 * made from the name and the address.
 */
#include <Vemo/engine/defaultkeygenerationjob.h>

#include "support/fixturekeys.h"
#include "support/timefactor.h"

#include <QSignalSpy>
#include <QTest>

#include <gpgme++/context.h>
#include <gpgme++/keygenerationresult.h>

#include <memory>

using namespace Vemo;

// Generates a real key in the private copy of the fixture home.
class DefaultKeyGenerationJobEngineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Never generate keys in the user's own engine home.
        if (qEnvironmentVariableIsEmpty("GNUPGHOME")) {
            QSKIP("needs a private GNUPGHOME (run through ctest)");
        }
        GpgME::initializeLibrary();
    }

    void generateWithoutPassphrase()
    {
        auto *job = new DefaultKeyGenerationJob;
        // A null passphrase writes %no-protection instead of %ask-passphrase, so the engine asks
        // for no passphrase.
        job->setPassphrase(QString());
        QSignalSpy result(job, &DefaultKeyGenerationJob::result);
        QSignalSpy done(job, &QGpgME::Job::done);
        QCOMPARE(
            job->start(QStringLiteral("generated@example.org"), QStringLiteral("Generated Person")), GpgME::Error());
        // Either the wait sees the result within the scaled two minutes, or it was already
        // recorded.
        QVERIFY(result.wait(Vemo::Test::scaledMs(120000)) || result.count() == 1);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, Vemo::Test::scaledMs(30000));
        const auto generation = result.first().at(0).value<GpgME::KeyGenerationResult>();
        QVERIFY2(!generation.error(), generation.error().asString());
        QVERIFY(generation.isPrimaryKeyGenerated());
        QVERIFY(generation.isSubkeyGenerated());
        const QByteArray fingerprint = generation.fingerprint();
        // A fingerprint of 40 hex characters.
        QCOMPARE(fingerprint.size(), 40);

        // The key is found among the secret keys by its primary fingerprint.
        const std::vector<GpgME::Key> keys = Vemo::Test::listKeys(GpgME::OpenPGP, GpgME::Local | GpgME::WithSecret);
        const auto it = std::find_if(
            keys.cbegin(), keys.cend(), [&](const GpgME::Key &k) { return fingerprint == k.primaryFingerprint(); });
        QVERIFY(it != keys.cend());
        // The user ID joins the real name and the address as "Name <address>".
        QCOMPARE(QByteArray(it->userID(0).id()), QByteArray("Generated Person <generated@example.org>"));
        QCOMPARE(it->numSubkeys(), 2u);
        QCOMPARE(it->subkey(0).publicKeyAlgorithm(), GpgME::Subkey::AlgoRSA);
        QCOMPARE(it->subkey(0).length(), 2048u);
        QVERIFY(it->subkey(0).canSign());
        QVERIFY(it->subkey(1).canEncrypt());
        QVERIFY(it->hasSecret());
    }
};

QTEST_GUILESS_MAIN(DefaultKeyGenerationJobEngineTest)
#include "tst_defaultkeygenerationjob_engine.moc"
