// The debug form of keys: one item per key, the stream's blank and quoting settings respected.

#include <Vemo/keycache/keydebug.h>

#include <Vemo/filters/formatting.h>

#include "support/keybuilder.h"

#include <QTest>
#include <QVariant>

using namespace Vemo;

namespace {

// What a debug statement writes, without a message handler in between. A stream that adds blanks
// also writes one after its last item.
template<typename F>
QString written(F &&statement)
{
    QString out;
    {
        QDebug debug(&out);
        statement(debug);
    }
    return out;
}

} // namespace

class KeyDebugTest : public QObject
{
    Q_OBJECT

private:
    Test::KeyArena arena;

    GpgME::Key keyWith(const char *fingerprint, const char *keyID)
    {
        auto b = arena.key();
        b.protocol(GpgME::OpenPGP);
        auto subkey = b.subkey();
        subkey.capabilities("sc").timestamp(1700000000);
        if (fingerprint) {
            b.fingerprint(fingerprint);
            subkey.fingerprint(fingerprint);
        }
        if (keyID) {
            b.keyID(keyID);
        }
        b.userID("Alice <alice@example.org>").name("Alice").email("alice@example.org");
        return b.key();
    }

private Q_SLOTS:
    // The library registers the metatype by name before this test touches it.
    void initTestCase() { QGpgME::registerMetaTypes(); }

    void forms_data()
    {
        QTest::addColumn<QByteArray>("fingerprint");
        QTest::addColumn<QByteArray>("keyID");
        QTest::addColumn<QString>("tail");

        QTest::newRow("with fingerprint") << QByteArray("0123456789ABCDEF0123456789ABCDEF01234567") << QByteArray()
                                          << QStringLiteral(", fpr: 0123456789ABCDEF0123456789ABCDEF01234567)");
        QTest::newRow("key ID only") << QByteArray() << QByteArray("89ABCDEF01234567")
                                     << QStringLiteral(", id: 89ABCDEF01234567)");
    }

    void forms()
    {
        QFETCH(QByteArray, fingerprint);
        QFETCH(QByteArray, keyID);
        QFETCH(QString, tail);

        const GpgME::Key key = keyWith(
            fingerprint.isEmpty() ? nullptr : fingerprint.constData(), keyID.isEmpty() ? nullptr : keyID.constData());
        const QString summary = Formatting::summaryLine(key);
        QVERIFY(!summary.isEmpty());

        QCOMPARE(written([&](QDebug &d) { d << key; }),
            QStringLiteral("GpgME::Key(\"") + summary + QLatin1Char('"') + tail + QLatin1Char(' '));
        QCOMPARE(
            written([&](QDebug &d) { d.noquote().nospace() << key; }), QStringLiteral("GpgME::Key(") + summary + tail);
    }

    void nullKey()
    {
        QCOMPARE(written([](QDebug &d) { d << GpgME::Key(); }), QStringLiteral("GpgME::Key(null) "));
        QCOMPARE(written([](QDebug &d) { d.nospace() << GpgME::Key(); }), QStringLiteral("GpgME::Key(null)"));
    }

    // One blank separates the key from the next item, exactly as for any other item; without
    // blanks nothing is added, and the setting is as it was afterwards.
    void blanks()
    {
        const GpgME::Key key = keyWith("0123456789ABCDEF0123456789ABCDEF01234567", nullptr);
        const QString form = written([&](QDebug &d) { d.nospace() << key; });

        QCOMPARE(
            written([&](QDebug &d) { d << "a" << key << "b"; }), QStringLiteral("a ") + form + QStringLiteral(" b "));
        QCOMPARE(written([&](QDebug &d) { d.nospace() << "a" << key << "b"; }),
            QStringLiteral("a") + form + QStringLiteral("b"));

        bool spacesAfter = false;
        written([&](QDebug &d) {
            d << key;
            spacesAfter = d.autoInsertSpaces();
        });
        QVERIFY(spacesAfter);
        written([&](QDebug &d) {
            d.nospace() << key;
            spacesAfter = d.autoInsertSpaces();
        });
        QVERIFY(!spacesAfter);
    }

    // Keys are metatypes: a variant holding one prints the key's form.
    void variant()
    {
        const GpgME::Key key = keyWith("0123456789ABCDEF0123456789ABCDEF01234567", nullptr);
        const QString form = written([&](QDebug &d) { d.nospace() << key; });
        const QString out = written([&](QDebug &d) { d << QVariant::fromValue(key); });
        QVERIFY2(out.contains(form), qPrintable(out));

        // Variants the library makes carry the type as the layer registered it by name; that
        // registration must know the operator too.
        QVERIFY(QMetaType::fromName("GpgME::Key").hasRegisteredDebugStreamOperator());
    }
};

QTEST_GUILESS_MAIN(KeyDebugTest)
#include "tst_keydebug.moc"
