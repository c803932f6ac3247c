/*
 * Checks a GUI item value type that carries text, an icon name, a tool tip and what's-this help.
 * Assigning it to a button must replace all four of the button's fields. Copies and moves must
 * keep or empty the item as expected, and the standard items must carry their text and themed
 * icon. The standard Copy action must be a fresh action, parented and bound to the platform's Copy
 * keys. Icon names can only be compared through the test theme that initTestCase installs, so
 * every later test depends on that slot running first.
 */
#include <Vemo/platform/tvguiitem.h>
#include <Vemo/platform/tvstandardactions.h>

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "support/icontheme.h"
#include "support/timefactor.h"

// Registering the type lets QTest data columns hold TvGuiItem values in standardItems_data.
Q_DECLARE_METATYPE(TvGuiItem)

// Themed icons come from a tiny test theme, so that their names can be compared.
class TvGuiItemTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The temporary directory must exist before the theme is written into it.
        QVERIFY(themeDir.isValid());
        QVERIFY(Vemo::Test::useTestIconTheme(
            themeDir.path(), {"dialog-ok", "dialog-cancel", "window-close", "edit-copy", "document-save"}));
    }

    void assignToButton()
    {
        const TvGuiItem item(QStringLiteral("&Save Log"), QStringLiteral("document-save"), QStringLiteral("Saves it"),
            QStringLiteral("Writes the log as HTML."));
        // The button starts with other text and another icon, so each compare below shows that
        // assign replaced them rather than kept them.
        QPushButton button(QStringLiteral("old"));
        button.setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
        TvGuiItem::assign(&button, item);
        QCOMPARE(button.text(), QStringLiteral("&Save Log"));
        QCOMPARE(button.icon().name(), QStringLiteral("document-save"));
        QCOMPARE(button.toolTip(), QStringLiteral("Saves it"));
        QCOMPARE(button.whatsThis(), QStringLiteral("Writes the log as HTML."));

        // A text-only item leaves no old icon or tool tip behind.
        TvGuiItem::assign(&button, TvGuiItem(QStringLiteral("Diagnostics")));
        QCOMPARE(button.text(), QStringLiteral("Diagnostics"));
        QVERIFY(button.icon().isNull());
        QVERIFY(button.toolTip().isEmpty());

        // A null button must be accepted; the test passes as long as this call returns.
        TvGuiItem::assign(nullptr, item);
    }

    void copiesAndMoves()
    {
        TvGuiItem item(QStringLiteral("A"), QStringLiteral("dialog-ok"));
        TvGuiItem copy = item;
        TvGuiItem moved = std::move(item);
        QCOMPARE(copy.text(), QStringLiteral("A"));
        QCOMPARE(moved.iconName(), QStringLiteral("dialog-ok"));
        QVERIFY(item.text().isEmpty()); // NOLINT(bugprone-use-after-move): a moved-from item is empty
        QVERIFY(item.icon().isNull());
        // A moved-from item must still take a new value by assignment.
        item = copy;
        QCOMPARE(item.text(), QStringLiteral("A"));
    }

    void standardItems_data()
    {
        QTest::addColumn<TvGuiItem>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::newRow("ok") << TvStandardGuiItem::ok() << "&OK"
                            << "dialog-ok";
        QTest::newRow("cancel") << TvStandardGuiItem::cancel() << "&Cancel"
                                << "dialog-cancel";
        QTest::newRow("close") << TvStandardGuiItem::close() << "&Close"
                               << "window-close";
    }
    void standardItems()
    {
        QFETCH(TvGuiItem, item);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        // A fresh button for each row, so nothing from an earlier row carries over.
        QPushButton button;
        TvGuiItem::assign(&button, item);
        QCOMPARE(button.text(), text);
        QCOMPARE(button.icon().name(), icon);
    }

    void copyAction()
    {
        QWidget window;
        QAction *first = TvStandardActions::copy(&window);
        QAction *second = TvStandardActions::copy(&window);
        // Each call builds a new action rather than handing back one shared instance.
        QVERIFY(first != second);
        QCOMPARE(first->parent(), &window);
        QCOMPARE(first->text(), QStringLiteral("&Copy"));
        QCOMPARE(first->icon().name(), QStringLiteral("edit-copy"));
        QCOMPARE(first->shortcut(), QKeySequence(QKeySequence::Copy));
        // Deleting the second leaves the first, still parented to the window, for the key test.
        delete second;

        // The platform's Copy keys trigger it once it is placed in a window.
        int triggered = 0;
        connect(first, &QAction::triggered, this, [&triggered] { ++triggered; });
        // The shortcut only fires for an action placed in a widget, and keys only reach an active,
        // exposed window, hence the show and activate steps.
        window.addAction(first);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, Vemo::Test::scaledMs(5000)));
        window.activateWindow();
        QTest::keySequence(&window, QKeySequence::Copy);
        QCOMPARE(triggered, 1);

        // Owned by the parent.
        QPointer<QAction> guard(first);
        {
            QObject parent;
            guard = TvStandardActions::copy(&parent);
        }
        // The guard turns null when the parent's scope ends, which shows the action was destroyed
        // with its parent.
        QVERIFY(guard.isNull());
    }

private:
    // A member, so the theme files stay on disk for every test and go only when the test object is
    // destroyed.
    QTemporaryDir themeDir;
};

QTEST_MAIN(TvGuiItemTest)
#include "tst_tvguiitem.moc"
