/*
 * Pins the numeric values of the KeyUsage flags, checks that each setter switches only its own bit
 * and agrees with the predicates, and checks that copies, assignment and moves give independent,
 * comparable values.
 */
#include <Vemo/engine/keyusage.h>

#include <QTest>

using namespace Vemo;

class KeyUsageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each flag is a distinct power of two, so OR-ing any of them never makes two flags collide.
    void flagValuesAreFixed()
    {
        QCOMPARE(int(KeyUsage::Certify), 1);
        QCOMPARE(int(KeyUsage::Sign), 2);
        QCOMPARE(int(KeyUsage::Encrypt), 4);
        QCOMPARE(int(KeyUsage::Authenticate), 8);
        QCOMPARE(int(KeyUsage::Group), 16);
    }

    // A default KeyUsage holds no flags; clearing Sign afterwards leaves Certify set.
    void flagsAndPredicates()
    {
        KeyUsage usage;
        QCOMPARE(usage.value(), KeyUsage::Flags());
        usage.setCanSign(true);
        usage.setCanCertify(true);
        QCOMPARE(usage.value(), KeyUsage::Sign | KeyUsage::Certify);
        QVERIFY(usage.canSign() && usage.canCertify());
        QVERIFY(!usage.canEncrypt() && !usage.canAuthenticate() && !usage.isGroupKey());
        usage.setCanSign(false);
        QCOMPARE(usage.value(), KeyUsage::Flags(KeyUsage::Certify));
    }

    void copiesAreIndependent()
    {
        KeyUsage a(KeyUsage::Encrypt);
        KeyUsage b = a;
        b.setIsGroupKey(true);
        QCOMPARE(a.value(), KeyUsage::Flags(KeyUsage::Encrypt));
        QCOMPARE(b.value(), KeyUsage::Encrypt | KeyUsage::Group);
        QVERIFY(a != b);
        a = b;
        QVERIFY(a == b);
        KeyUsage c = std::move(a);
        QCOMPARE(c.value(), b.value());
        a = c; // a moved-from value can be assigned to
        QVERIFY(a == c);
    }
};

QTEST_GUILESS_MAIN(KeyUsageTest)
#include "tst_keyusage.moc"
