/*
 * Tests check how TvColorScheme derives colours from the application palette and from a
 * configuration file, and how adjustBackground copies a tinted role into a palette. They also
 * cover the TvColorSchemeManager singleton's active-scheme id and the value semantics of
 * TvAboutComponent. The tint tests install a palette with QApplication::setPalette, build schemes
 * from it, and judge the tinted roles by channel dominance and by contrast ratios from the local
 * helpers. cleanup restores the default palette after every slot, so no test inherits another's
 * colours.
 */
#include <Vemo/platform/tvaboutcomponent.h>
#include <Vemo/platform/tvcolorscheme.h>
#include <Vemo/platform/tvcolorschememanager.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvsharedconfig.h>

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

namespace {

// Computes relative luminance: each channel is linearised, with a straight segment at or below
// 0.03928 and a power curve above, then weighted by the eye's sensitivity. White gives 1.0 and
// black 0.0.
qreal luminance(const QColor &c)
{
    auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The WCAG contrast ratio of two colours.
qreal contrast(const QColor &a, const QColor &b)
{
    // The 0.05 offset keeps the ratio finite for black. White against black gives 1.05 / 0.05 =
    // 21, the largest possible value.
    const qreal la = luminance(a) + 0.05;
    const qreal lb = luminance(b) + 0.05;
    // Dividing the larger by the smaller makes the result at least 1 whichever colour is passed
    // first.
    return la > lb ? la / lb : lb / la;
}

// Sets the three background roles to base and the three text roles to text. setColor without a
// group applies to every colour group.
QPalette makePalette(const QColor &base, const QColor &text)
{
    QPalette p;
    for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
        p.setColor(role, base);
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(role, text);
    return p;
}

} // namespace

class TvColorSchemeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QApplication::setPalette(QPalette()); }

    void tintsAreReadable_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
        // A dark palette is checked alongside the light one, because tints that read well on white
        // can fail on a near-black base.
        QTest::newRow("dark") << QColor(35, 38, 41) << QColor(239, 240, 241);
    }
    void tintsAreReadable()
    {
        QFETCH(QColor, base);
        QFETCH(QColor, text);
        QApplication::setPalette(makePalette(base, text));
        // Both colour sets must take their plain background and foreground straight from the
        // installed palette.
        for (auto set : {TvColorScheme::View, TvColorScheme::Button}) {
            const TvColorScheme scheme(QPalette::Active, set);
            QCOMPARE(scheme.background().color(), base);
            QCOMPARE(scheme.foreground().color(), text);
            const QColor negative = scheme.foreground(TvColorScheme::NegativeText).color();
            const QColor positive = scheme.foreground(TvColorScheme::PositiveText).color();
            // Negative text must be clearly red: its red channel exceeds green and blue by more
            // than 60 each. Positive text must likewise be dominated by green.
            QVERIFY(negative.red() > negative.green() + 60 && negative.red() > negative.blue() + 60);
            QVERIFY(positive.green() > positive.red() + 60 && positive.green() > positive.blue() + 40);
            for (auto role : {TvColorScheme::NegativeBackground, TvColorScheme::NeutralBackground,
                     TvColorScheme::PositiveBackground}) {
                const QColor bg = scheme.background(role).color();
                // Each tinted background must differ from the base, or the state it marks would be
                // invisible.
                QVERIFY(bg != base);
                // Error labels draw the negative text on the negative background.
                QVERIFY2(
                    contrast(bg, scheme.foreground(TvColorScheme::NegativeText).color()) >= 3.0, qPrintable(bg.name()));
                // Normal text needs a ratio of at least 4.5 on each tinted background. Negative
                // text on the same backgrounds must reach 3.0.
                QVERIFY(contrast(bg, text) >= 4.5);
            }
            QVERIFY(contrast(base, negative) >= 4.5);
            QVERIFY(contrast(base, positive) >= 4.5);
        }
    }

    void adjustBackground()
    {
        // The scheme reads its colours from the application palette, while the separate palette
        // object is the one adjustBackground changes.
        QApplication::setPalette(makePalette(Qt::white, Qt::black));
        QPalette palette = makePalette(Qt::white, Qt::black);
        TvColorScheme::adjustBackground(
            palette, TvColorScheme::PositiveBackground, QPalette::Button, TvColorScheme::Button);
        // The Button role must be tinted in all three colour groups, and roles that were not
        // named, such as Base, stay white.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(palette.color(group, QPalette::Button),
                TvColorScheme(group, TvColorScheme::Button).background(TvColorScheme::PositiveBackground).color());
            QCOMPARE(palette.color(group, QPalette::Base), QColor(Qt::white));
        }
    }

    void configurationOverridesColours()
    {
        // The override file goes into the writable config location, so openConfig can find it by
        // its bare name.
        const QString path
            = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tst-schemerc");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The override uses the two colour spellings the parser accepts, an RGB triple and a hex
        // value.
        f.write("[Colors:View]\nBackgroundNegative=1,2,3\nForegroundNegative=#102030\n");
        f.close();
        const TvColorScheme scheme(
            QPalette::Active, TvColorScheme::View, TvSharedConfig::openConfig(QStringLiteral("tst-schemerc")));
        QCOMPARE(scheme.background(TvColorScheme::NegativeBackground).color(), QColor(1, 2, 3));
        QCOMPARE(scheme.foreground(TvColorScheme::NegativeText).color(), QColor(0x10, 0x20, 0x30));
        // Keys absent from the file fall back to the colours of a default-constructed scheme.
        QCOMPARE(scheme.background().color(), TvColorScheme().background().color());
    }

    void activeSchemeIsEmptyUntilChosen()
    {
        // instance() must return the same object each time. The id set through it is visible
        // through a later instance() call.
        TvColorSchemeManager *manager = TvColorSchemeManager::instance();
        QCOMPARE(manager, TvColorSchemeManager::instance());
        QCOMPARE(manager->activeSchemeId(), QString());
        manager->activateScheme(QStringLiteral("HighContrast"));
        QCOMPARE(TvColorSchemeManager::instance()->activeSchemeId(), QStringLiteral("HighContrast"));
        // Activating an empty id clears the choice again.
        manager->activateScheme(QString());
        QCOMPARE(manager->activeSchemeId(), QString());
    }

    // The licence numbers are part of the interface callers rely on.
    void aboutComponentIsAPlainValue()
    {
        // The static_assert pins the numeric licence values at compile time. LicenseKey(5) is then
        // the same key as GPL_V3, as the read-back below confirms.
        static_assert(TvAboutLicense::GPL_V3 == 5 && TvAboutLicense::LGPL_V2_1 == 7);
        TvAboutComponent gnupg(QStringLiteral("GnuPG"), QStringLiteral("OpenPGP"), QStringLiteral("2.2.40"),
            QStringLiteral("https://gnupg.org"), TvAboutLicense::LicenseKey(5));
        // Assigning a new component to the copy must leave the original's fields untouched.
        TvAboutComponent copy = gnupg;
        copy = TvAboutComponent(
            QStringLiteral("Libgcrypt"), QString(), QStringLiteral("1.10.1"), QString(), TvAboutLicense::LGPL_V2_1);
        QCOMPARE(gnupg.name(), QStringLiteral("GnuPG"));
        QCOMPARE(gnupg.version(), QStringLiteral("2.2.40"));
        QCOMPARE(gnupg.license().key(), TvAboutLicense::GPL_V3);
        QCOMPARE(copy.name(), QStringLiteral("Libgcrypt"));
        QCOMPARE(copy.license().key(), TvAboutLicense::LGPL_V2_1);
    }
};

QTEST_MAIN(TvColorSchemeTest)
#include "tst_tvcolorscheme.moc"
