// Every button of the library that shows only an icon, on a system without any icon theme: each
// must still paint its icon (the library's own drawings stand in), so that none is an empty square.

#include <Vemo/config/dnattributeorderconfigwidget.h>
#include <Vemo/platform/tvpasswordlineedit.h>
#include <Vemo/selection/keyrequester.h>
#include <Vemo/selection/keyselectioncombo.h>
#include <Vemo/selection/newkeyapprovaldialog.h>
#include <Vemo/selection/useridselectioncombo.h>
#include <Vemo/widgets/filenamerequester.h>

#include "support/timefactor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace Vemo;

namespace {

using Host = std::function<std::unique_ptr<QWidget>()>;

// A button shows only an icon when it has no text, or when it is a tool button told so.
bool iconOnly(const QAbstractButton *button)
{
    const auto tool = qobject_cast<const QToolButton *>(button);
    return button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly);
}

// The pixels in which the button differs from itself without its icon: what its icon painted.
int iconPixels(QAbstractButton *button)
{
    const QImage with = button->grab().toImage();
    const QIcon icon = button->icon();
    button->setIcon(QIcon());
    const QImage without = button->grab().toImage();
    button->setIcon(icon);
    if (with.size() != without.size()) {
        return with.width() * with.height();
    }
    int count = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            count += with.pixel(x, y) != without.pixel(x, y);
        }
    }
    return count;
}

} // namespace

Q_DECLARE_METATYPE(Host)

class IconButtonsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
#ifdef VEMO_WITHOUT_PLUGINS
        QVERIFY(!QImageReader::supportedImageFormats().contains("svg"));
#endif
        // No theme anywhere: an empty search path and themes that do not exist.
        QVERIFY(emptyThemes.isValid());
        QIcon::setThemeSearchPaths({emptyThemes.path()});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("no-such-theme"));
        QIcon::setFallbackThemeName(QStringLiteral("no-such-theme"));
        QVERIFY(!QIcon::hasThemeIcon(QStringLiteral("document-open")));
    }

    void paintsItsIcon_data()
    {
        QTest::addColumn<Host>("host");
        QTest::addColumn<int>("buttons");

        QTest::newRow("file name requester") << Host([] { return std::make_unique<FileNameRequester>(); }) << 1;
        QTest::newRow("key requester") << Host([] { return std::make_unique<EncryptionKeyRequester>(); }) << 1;
        QTest::newRow("user ID combo") << Host([] { return std::make_unique<UserIDSelectionCombo>(); }) << 1;
        QTest::newRow("DN attribute order")
            << Host([] { return std::make_unique<DNAttributeOrderConfigWidget>(); }) << 6;
        QTest::newRow("password reveal") << Host([] {
            auto edit = std::make_unique<TvPasswordLineEdit>();
            // The reveal button shows once there is something to reveal.
            QTest::keyClicks(edit->findChild<QLineEdit *>(), QStringLiteral("secret"));
            return edit;
        }) << 1;
        // The sender's row and one recipient's row, each with its details and filter buttons.
        QTest::newRow("approval dialog") << Host([] {
            KeyResolver::Solution solution;
            solution.protocol = GpgME::OpenPGP;
            solution.encryptionKeys.insert(QStringLiteral("bob@example.net"), {});
            auto dialog = std::make_unique<NewKeyApprovalDialog>(true, true, QStringLiteral("olivia@example.org"),
                solution, KeyResolver::Solution(), false, GpgME::OpenPGP);
            std::vector<std::unique_ptr<QSignalSpy>> spies;
            for (KeySelectionCombo *combo : dialog->findChildren<KeySelectionCombo *>()) {
                spies.push_back(std::make_unique<QSignalSpy>(combo, &KeySelectionCombo::keyListingFinished));
            }
            for (const auto &spy : spies) {
                if (spy->isEmpty() && !spy->wait(Vemo::Test::scaledMs(30000))) {
                    qWarning() << "the approval dialog's combos did not finish listing";
                }
            }
            return std::unique_ptr<QWidget>(std::move(dialog));
        }) << 6;
    }

    void paintsItsIcon()
    {
        QFETCH(Host, host);
        QFETCH(int, buttons);

        const std::unique_ptr<QWidget> widget = host();
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get(), Vemo::Test::scaledMs(5000)));

        int found = 0;
        for (QAbstractButton *button : widget->findChildren<QAbstractButton *>()) {
            if (!button->isVisible() || !iconOnly(button)) {
                continue;
            }
            ++found;
            const QString which = button->accessibleName().isEmpty() ? button->toolTip() : button->accessibleName();
            QVERIFY2(iconPixels(button) >= 12, qPrintable(QStringLiteral("blank button: ") + which));
        }
        QCOMPARE(found, buttons);
    }

    // Each drawing of ours is there at the two sizes the library shows icons at and twice those,
    // and reads without any image plug-in; so do the key icons.
    void drawingsRender()
    {
        const auto painted = [](const QImage &image) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    count += qAlpha(image.pixel(x, y)) > 128;
                }
            }
            return count;
        };
        const QStringList names = QDir(QStringLiteral(":/libvemora/theme/16")).entryList(QDir::Files);
        QVERIFY(names.size() >= 31);
        for (int size : {16, 22, 32, 44}) {
            const QDir drawings(QStringLiteral(":/libvemora/theme/%1").arg(size));
            QCOMPARE(drawings.entryList(QDir::Files), names);
            for (const QString &file : names) {
                const QImage image(drawings.filePath(file));
                QVERIFY2(image.width() == size && painted(image) >= size * 2,
                    qPrintable(QStringLiteral("%1 at %2 px").arg(file).arg(size)));
            }
        }
        // A key icon is one file with its high-density variant beside it (name@2x).
        for (const char *key : {"key_ok", "key_bad", "key_unknown", "key"}) {
            const QString file = QStringLiteral(":/libvemora/") + QLatin1String(key);
            const QImage image = QIcon(file).pixmap(16, 16).toImage();
            QVERIFY2(image.width() == 16 && painted(image) >= 32, key);
            const QImage twice(file + QStringLiteral("@2x"));
            QVERIFY2(twice.width() == 32 && painted(twice) >= 128, key);
        }
    }

private:
    QTemporaryDir emptyThemes;
};

#ifdef VEMO_WITHOUT_PLUGINS
// As on a system without Qt's SVG plug-ins (libqt6svg6): every plug-in out of reach but the
// platform's.
int main(int argc, char **argv)
{
    const QTemporaryDir noPlugins;
    qputenv("QT_QPA_PLATFORM_PLUGIN_PATH",
        QFile::encodeName(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms")));
    QCoreApplication::setLibraryPaths({noPlugins.path()});
    QApplication app(argc, argv);
    IconButtonsTest test;
    return QTest::qExec(&test, argc, argv);
}
#else
QTEST_MAIN(IconButtonsTest)
#endif
#include "tst_iconbuttons.moc"
