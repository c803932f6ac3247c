// GpgME::Data over a byte array: what gpgme reads, writes and identifies through it.

#include <Vemo/qgpgme/dataprovider.h>
#include <Vemo/qgpgme/metatypes.h>

#include <QTest>

#include <gpgme++/data.h>

using QGpgME::QByteArrayDataProvider;

class DataProviderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before any test function, so gpgme is ready before the first GpgME::Data is built.
    void initTestCase()
    {
        QGpgME::registerMetaTypes(); // initialises gpgme
    }

    void identify_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("type");
        QTest::newRow("armored public key") << QByteArray("-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmDMEZ\n=abcd\n"
                                                          "-----END PGP PUBLIC KEY BLOCK-----\n")
                                            << int(GpgME::Data::PGPKey);
        QTest::newRow("plain text") << QByteArray("just some words\n") << int(GpgME::Data::Unknown);
        // Empty input is expected to be identified as Unknown rather than failing.
        QTest::newRow("empty") << QByteArray() << int(GpgME::Data::Unknown);
    }

    void identify()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, type);
        // The provider is declared first so it is destroyed after data, which is given only its
        // address.
        QByteArrayDataProvider provider(bytes);
        GpgME::Data data(&provider);
        QCOMPARE(int(data.type()), type);
    }

    void readWriteSeek()
    {
        QByteArrayDataProvider provider(QByteArray("abcdef"));
        GpgME::Data data(&provider);
        char buf[4] = {};
        QCOMPARE(data.read(buf, 3), ssize_t(3));
        QCOMPARE(QByteArray(buf, 3), QByteArray("abc"));
        // Seeking 1 past the end of the six bytes lands at 6 + 1 = 7.
        QCOMPARE(data.seek(1, SEEK_END), off_t(7));
        // Writing at 7 leaves byte 6 unwritten, and the buffer grows to 9 bytes.
        QCOMPARE(data.write("xy", 2), ssize_t(2));
        QCOMPARE(provider.data(), QByteArray("abcdef\0xy", 9)); // the gap reads as a zero byte
        // From position 9, -20 would give -11, so the seek is refused and reports -1.
        QCOMPARE(data.seek(-20, SEEK_CUR), off_t(-1));
        QCOMPARE(data.seek(0, SEEK_SET), off_t(0));
        // Overwrites in place at 0, so the size stays 9.
        QCOMPARE(data.write("Z", 1), ssize_t(1));
        QCOMPARE(provider.data(), QByteArray("Zbcdef\0xy", 9));
    }
};

QTEST_GUILESS_MAIN(DataProviderTest)
#include "tst_qgpgme_dataprovider.moc"
