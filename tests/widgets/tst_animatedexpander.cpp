// AnimatedExpander: opening and closing (at once while hidden, animated while shown), the
// content's size and margins, and the title button's look under different application styles.

#include "support/timefactor.h"

#include <Vemo/widgets/animatedexpander.h>

#include <QApplication>
#include <QCommonStyle>
#include <QElapsedTimer>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Compared character for character with the title button's style sheet: the borderless sheet goes
// with a style named lunet, the bordered one with any other.
const QString borderless = QStringLiteral("QToolButton { border: none; }");
const QString bordered = QStringLiteral(
    "QToolButton { border: 1px solid palette(window); }QToolButton:focus { border: 1px dotted palette(window-text); }");

// A content of a known size: one widget of 120 x 40 pixels in a layout with margins.
QWidget *fillContent(AnimatedExpander &expander, QSize size = {120, 40}, QMargins margins = {7, 3, 7, 5})
{
    auto layout = new QVBoxLayout;
    // The layout keeps its margins here; contentLayout checks which of them the expander keeps.
    layout->setContentsMargins(margins);
    auto block = new QWidget;
    block->setFixedSize(size);
    layout->addWidget(block);
    expander.setContentLayout(layout);
    return block;
}

QToolButton *titleButton(AnimatedExpander &expander)
{
    // findChild returns the first QToolButton among the expander's descendants, which is the title
    // button because the content made here holds no tool buttons.
    return expander.findChild<QToolButton *>();
}

// An application style built in code, named by its object name.
QStyle *namedStyle(const QString &name, int proxies)
{
    // Each QProxyStyle takes the style before it as its base, so only the innermost style carries
    // the name and the proxies have none.
    QStyle *style = new QCommonStyle;
    style->setObjectName(name);
    for (int i = 0; i < proxies; ++i) {
        style = new QProxyStyle(style);
    }
    return style;
}

} // namespace

class AnimatedExpanderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The application style outlives a test, so every test after the first starts from a
    // factory-made fusion style; buttonStyle and paletteChangeRestyles change it.
    void cleanup() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion"))); }

    void construction()
    {
        AnimatedExpander expander(QStringLiteral("Advanced settings"), QStringLiteral("Show advanced settings"));
        QToolButton *button = titleButton(expander);
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Advanced settings"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Show advanced settings"));
        // A new expander starts closed, which the right-pointing arrow shows.
        QCOMPARE(button->arrowType(), Qt::RightArrow);
        QVERIFY(!expander.isExpanded());

        // An empty accessible name is passed on unchanged.
        AnimatedExpander unnamed(QStringLiteral("Details"), QString());
        QCOMPARE(titleButton(unnamed)->accessibleName(), QString());
    }

    void contentLayout()
    {
        AnimatedExpander expander(QStringLiteral("Details"), QString());
        // With no content layout yet, the content height is 0.
        QCOMPARE(expander.contentHeight(), 0);
        QWidget *first = fillContent(expander);
        const QMargins margins = first->parentWidget()->layout()->contentsMargins();
        // Of the margins 7, 3, 7, 5 only the top and bottom ones are kept: the height is 3 + 40 +
        // 5 = 48, and the width is the block's 120.
        QCOMPARE(margins, QMargins(0, 3, 0, 5));
        QCOMPARE(expander.contentHeight(), 48);
        QCOMPARE(expander.contentWidth(), 120);

        // A second layout replaces the first one.
        QWidget *second = fillContent(expander, {50, 10}, {});
        // The replacement goes into the same content widget; its height is the block's 10, since
        // it has no margins.
        QCOMPARE(second->parentWidget(), first->parentWidget());
        QCOMPARE(expander.contentHeight(), 10);
    }

    void hiddenExpanderTogglesAtOnce()
    {
        AnimatedExpander expander(QStringLiteral("Details"), QString());
        QWidget *block = fillContent(expander);
        // Taken before opening, this is the height of the title row alone.
        const int collapsed = expander.sizeHint().height();
        QWidget *content = block->parentWidget();

        expander.setExpanded(true);
        QVERIFY(expander.isExpanded());
        QCOMPARE(titleButton(expander)->arrowType(), Qt::DownArrow);
        QVERIFY(content->isVisibleTo(&expander));
        // While open, both height limits are pinned to title plus content, so no layout can
        // stretch or squeeze the expander.
        QCOMPARE(expander.minimumHeight(), collapsed + 48);
        QCOMPARE(expander.maximumHeight(), collapsed + 48);
        QCOMPARE(content->maximumHeight(), 48);

        expander.setExpanded(false);
        QCOMPARE(titleButton(expander)->arrowType(), Qt::RightArrow);
        // Closing a hidden expander also takes effect at once, without waiting for any timer.
        QCOMPARE(expander.maximumHeight(), collapsed);
        QCOMPARE(content->maximumHeight(), 0);
        QVERIFY(!content->isVisibleTo(&expander));
    }

    void visibleExpanderAnimates()
    {
        AnimatedExpander expander(QStringLiteral("Details"), QString());
        QWidget *block = fillContent(expander);
        QWidget *content = block->parentWidget();
        const int collapsed = expander.sizeHint().height();
        expander.show();
        // Only an exposed window animates, so the test waits until the window is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&expander, Vemo::Test::scaledMs(5000)));

        bool contentShownAtStart = true;
        // Runs inside the signal, before click() returns: it records whether the content was
        // already visible when the expansion started.
        connect(&expander, &AnimatedExpander::startExpanding, this,
            [&] { contentShownAtStart = content->isVisibleTo(&expander); });
        QSignalSpy starts(&expander, &AnimatedExpander::startExpanding);
        QElapsedTimer clock;
        clock.start();
        titleButton(expander)->click();
        QCOMPARE(starts.count(), 1);
        QVERIFY(!contentShownAtStart);
        QVERIFY(content->isVisible());
        // Right after the click, the height has only begun to grow towards its full value.
        QVERIFY(expander.maximumHeight() < collapsed + 48);
        QTRY_COMPARE_WITH_TIMEOUT(expander.maximumHeight(), collapsed + 48, Vemo::Test::scaledMs(30000));
        // A lower bound only, so it is not scaled by the time factor.
        QVERIFY(clock.elapsed() >= 200);

        // Closing keeps the content until the animation has finished.
        titleButton(expander)->click();
        // Closing emits no startExpanding; the count stays at the one from opening.
        QCOMPARE(starts.count(), 1);
        QVERIFY(content->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!content->isVisible(), Vemo::Test::scaledMs(30000));
        QCOMPARE(expander.maximumHeight(), collapsed);
    }

    void buttonStyle_data()
    {
        QTest::addColumn<QString>("styleName");
        QTest::addColumn<int>("proxies");
        QTest::addColumn<QString>("styleSheet");

        // The name is matched without regard to letter case and through any number of proxies. The
        // name lunette shows that a longer name does not match, and the name fusion behind a proxy
        // stays bordered.
        QTest::newRow("lunet") << QStringLiteral("lunet") << 0 << borderless;
        QTest::newRow("Lunet in capitals") << QStringLiteral("LUNET") << 0 << borderless;
        QTest::newRow("lunet behind a proxy") << QStringLiteral("Lunet") << 1 << borderless;
        QTest::newRow("lunet behind two proxies") << QStringLiteral("lunet") << 2 << borderless;
        QTest::newRow("another style") << QStringLiteral("lunette") << 0 << bordered;
        QTest::newRow("another style behind a proxy") << QStringLiteral("fusion") << 1 << bordered;
    }

    void buttonStyle()
    {
        QFETCH(QString, styleName);
        QFETCH(int, proxies);
        QFETCH(QString, styleSheet);
        QApplication::setStyle(namedStyle(styleName, proxies));
        AnimatedExpander expander(QStringLiteral("Details"), QString());
        QCOMPARE(titleButton(expander)->styleSheet(), styleSheet);
    }

    void factoryStyleIsBordered()
    {
        AnimatedExpander expander(QStringLiteral("Details"), QString());
        // After cleanup, the application style is the factory's fusion, which gets the bordered
        // sheet.
        QCOMPARE(titleButton(expander)->styleSheet(), bordered);
    }

    void paletteChangeRestyles()
    {
        AnimatedExpander expander(QStringLiteral("Details"), QString());
        fillContent(expander);
        expander.setExpanded(true);
        QCOMPARE(titleButton(expander)->styleSheet(), bordered);

        // The sheet is checked only after the palette change that follows. By then the expander
        // has chosen its sheet again for the new style, and it has kept its open state and arrow.
        QApplication::setStyle(namedStyle(QStringLiteral("lunet"), 1));
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, QColor(10, 20, 30));
        QApplication::setPalette(palette);
        QCOMPARE(titleButton(expander)->styleSheet(), borderless);
        QCOMPARE(titleButton(expander)->arrowType(), Qt::DownArrow);
    }
};

QTEST_MAIN(AnimatedExpanderTest)
#include "tst_animatedexpander.moc"
