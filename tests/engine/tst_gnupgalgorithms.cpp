// The OpenPGP algorithm list is built once per process; with an engine from 2.5.2 on it carries
// the two Kyber composites. A process of its own, so that the preset version comes first.

#include <Vemo/engine/gnupg.h>
#include <Vemo/engine/gnupg_p.h>

#include <QTest>

class GnuPGAlgorithmsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newerEngineAddsTwoNames()
    {
        Vemo::Testing::FakeEngineVersion fake(GpgME::GpgConfEngine, 2, 5, 2);
        const auto &openpgp = Vemo::availableAlgorithms(GpgME::OpenPGP);
        QCOMPARE(openpgp.size(), 13u);
        QCOMPARE(openpgp[10], std::string("rsa4096"));
        QCOMPARE(openpgp[11], std::string("ky768_bp256"));
        QCOMPARE(openpgp[12], std::string("ky1024_bp384"));
    }
};

QTEST_GUILESS_MAIN(GnuPGAlgorithmsTest)
#include "tst_gnupgalgorithms.moc"
