// Widgets that follow the application palette: Vemo::ErrorLabel takes the colour scheme's error
// colours anew after every change, ApplicationPaletteWatcher reports it, and neither swallows the
// change event.

#include <Vemo/platform/tvcolorscheme.h>
#include <Vemo/widgets/applicationpalettewatcher.h>
#include <Vemo/widgets/errorlabel.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

// Each test starts from the light application palette, switches it, and checks what the widgets
// do. ErrorLabel's expected colours are read back from TvColorScheme after every switch rather
// than fixed, so the test follows the scheme as it stands. ApplicationPaletteWatcher is checked by
// counting paletteChanged emissions with a QSignalSpy. The metatype declaration lets QFETCH carry
// a colour group.
Q_DECLARE_METATYPE(QPalette::ColorGroup)

namespace {

// Light and dark palettes differ in window, window text, Base and Text, so any role the label
// fails to refresh shows up as a mismatch.
QPalette lightPalette()
{
    QPalette p(QColor(30, 30, 30), QColor(239, 239, 239));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    return p;
}

QPalette darkPalette()
{
    QPalette p(QColor(230, 230, 230), QColor(40, 40, 40));
    p.setColor(QPalette::Base, QColor(20, 20, 20));
    p.setColor(QPalette::Text, Qt::white);
    return p;
}

} // namespace

class PaletteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and every data row, so each row starts light; without it a
    // row following a dark switch would compare dark against dark.
    void init() { QApplication::setPalette(lightPalette()); }

    void errorLabelFollowsPalette_data()
    {
        QTest::addColumn<QPalette::ColorGroup>("group");
        QTest::newRow("active") << QPalette::Active;
        QTest::newRow("inactive") << QPalette::Inactive;
        QTest::newRow("disabled") << QPalette::Disabled;
    }

    void errorLabelFollowsPalette()
    {
        QFETCH(QPalette::ColorGroup, group);
        Vemo::ErrorLabel label;
        label.setText(QStringLiteral("The e-mail address is not valid."));
        // Taken under the light palette, before any switch, as the baseline the label must show
        // first.
        const QColor lightText = TvColorScheme(group).foreground(TvColorScheme::NegativeText).color();
        const QColor lightWindow = TvColorScheme(group).background(TvColorScheme::NegativeBackground).color();
        QCOMPARE(label.palette().color(group, QPalette::WindowText), lightText);
        QCOMPARE(label.palette().color(group, QPalette::Window), lightWindow);

        QApplication::setPalette(darkPalette());
        const QColor darkText = TvColorScheme(group).foreground(TvColorScheme::NegativeText).color();
        const QColor darkWindow = TvColorScheme(group).background(TvColorScheme::NegativeBackground).color();
        // Guards the test itself: if the scheme gave the same colours for both palettes, the later
        // comparisons would pass even with a label that never updated.
        QVERIFY(darkText != lightText);
        QVERIFY(darkWindow != lightWindow);
        QCOMPARE(label.palette().color(group, QPalette::WindowText), darkText);
        QCOMPARE(label.palette().color(group, QPalette::Window), darkWindow);
        // The roles it does not set follow the application.
        QCOMPARE(label.palette().color(group, QPalette::Base), darkPalette().color(group, QPalette::Base));
    }

    void watcherReports()
    {
        ApplicationPaletteWatcher watcher;
        QSignalSpy changes(&watcher, &ApplicationPaletteWatcher::paletteChanged);
        // A font change is also an application-wide change; a count of 0 shows the watcher ignores
        // everything but the palette.
        QApplication::setFont(QFont(QStringLiteral("Serif"), 17));
        QCOMPARE(changes.count(), 0);
        QApplication::setPalette(darkPalette());
        // Each switch adds exactly one emission, in both directions.
        QCOMPARE(changes.count(), 1);
        QApplication::setPalette(lightPalette());
        QCOMPARE(changes.count(), 2);
    }

    void changeEventIsPassedOn()
    {
        // Filters installed later see the event first; the earlier watcher must still get it.
        ApplicationPaletteWatcher first;
        QSignalSpy changes(&first, &ApplicationPaletteWatcher::paletteChanged);
        Vemo::ErrorLabel label;
        ApplicationPaletteWatcher last;
        QApplication::setPalette(darkPalette());
        QCOMPARE(changes.count(), 1);
    }
};

QTEST_MAIN(PaletteTest)
#include "tst_palette.moc"
