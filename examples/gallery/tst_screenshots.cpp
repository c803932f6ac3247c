// Runs vemo-demo --screenshots over the test's engine home and looks at what it wrote: one
// picture per registered page, none of them blank, and not a single line on the error channel
// (Qt warnings, layout complaints and sanitizer reports all end up there). Pages whose look
// depends on the engine are also built in this process and looked at item by item.

#include "gallery.h"
#include "support/timefactor.h"

#include <Vemo/keycache/keycache.h>
#include <Vemo/selection/keylistview.h>

#include <QIcon>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

class GalleryScreenshotsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(!Gallery::pageNames().isEmpty() && !Gallery::demoPages().isEmpty(), "no page is registered");
        QProcess gallery;
        gallery.start(QStringLiteral(VEMO_GALLERY_PROGRAM),
            {QStringLiteral("--homedir"), qEnvironmentVariable("GNUPGHOME"), QStringLiteral("--screenshots"),
                dir.path()});
        QVERIFY2(gallery.waitForFinished(Vemo::Test::scaledMs(300000)), "the gallery did not end");
        errorOutput = QString::fromLocal8Bit(gallery.readAllStandardError());
        QCOMPARE(gallery.error(), QProcess::UnknownError);
        QCOMPARE(gallery.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gallery.exitCode(), 0);
    }

    void noWarnings() { QCOMPARE(errorOutput, QString()); }

    void page_data()
    {
        QTest::addColumn<QString>("name");
        for (const Gallery::DemoPage &page : Gallery::demoPages()) {
            const QString name = QStringLiteral("demo-") + page.name;
            QTest::newRow(qPrintable(name)) << name;
        }
        for (const QString &name : Gallery::pageNames()) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }

    void page()
    {
        QFETCH(QString, name);
        const QImage image(dir.filePath(name + QStringLiteral(".png")));
        QVERIFY2(!image.isNull(), "no picture was written");
        QVERIFY(image.width() >= 100 && image.height() >= 50);
        // Blank: (almost) every pixel has the most common colour. A page with a few words of text
        // has thousands of other pixels. Fewer than 200 others out of thousands make that colour
        // a majority of the pixels, which one vote over them finds (Boyer-Moore): a pass to find
        // the candidate, a pass to count it.
        const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
        QRgb candidate = 0;
        qsizetype votes = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
            for (int x = 0; x < pixels.width(); ++x) {
                if (votes == 0) {
                    candidate = line[x];
                }
                votes += line[x] == candidate ? 1 : -1;
            }
        }
        qsizetype mostCommon = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
            mostCommon += std::count(line, line + pixels.width(), candidate);
        }
        const qsizetype others = qsizetype(pixels.width()) * pixels.height() - mostCommon;
        QVERIFY2(others >= 200, qPrintable(QStringLiteral("only %1 pixels differ from the background").arg(others)));
    }

    // The key selection dialog's page: the keys it validates (the preselected own, expired and
    // revoked ones) show the icon of their state, the others the unknown state.
    void keySelectionDialogShowsValidity()
    {
        const std::shared_ptr<Vemo::KeyCache> cache = Vemo::KeyCache::mutableInstance();
        cache->startKeyListing();
        const std::unique_ptr<QWidget> page(Gallery::createPage(QStringLiteral("selection-key-dialog"), nullptr));
        QVERIFY(page);
        page->resize(1000, 700);
        page->show();
        const auto picture = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage(); };
        const QMap<QString, QImage> kinds
            = {{QStringLiteral("good"), picture(QIcon(QStringLiteral(":/libvemora/key_ok")))},
                {QStringLiteral("bad"), picture(QIcon(QStringLiteral(":/libvemora/key_bad")))},
                {QStringLiteral("unknown"), picture(QIcon(QStringLiteral(":/libvemora/key_unknown")))},
                {QStringLiteral("neutral"), picture(QIcon(QStringLiteral(":/libvemora/key")))}};
        // User ID: icon kind, for every row of the dialog's list.
        const auto shown = [&page, &picture, &kinds] {
            QMap<QString, QString> rows;
            if (auto view = page->findChild<Vemo::KeyListView *>()) {
                for (int i = 0; i < view->topLevelItemCount(); ++i) {
                    const QTreeWidgetItem *item = view->topLevelItem(i);
                    rows.insert(item->text(1), kinds.key(picture(item->icon(0)), QStringLiteral("other")));
                }
            }
            return rows;
        };
        const auto validated = [&shown] {
            const QMap<QString, QString> rows = shown();
            return rows.value(QStringLiteral("Eve Expired <eve@example.net>")) == QLatin1String("bad")
                && rows.value(QStringLiteral("Rita Revoked <rita@example.net>")) == QLatin1String("bad")
                && rows.values().contains(QStringLiteral("good"));
        };
        const auto describe = [&shown] {
            QStringList lines;
            const QMap<QString, QString> rows = shown();
            for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
                lines << it.key() + QStringLiteral(": ") + it.value();
            }
            return lines.join(QLatin1Char('\n'));
        };
        QVERIFY2(QTest::qWaitFor(validated, Vemo::Test::scaledMs(60000)), qPrintable(describe()));
        QCOMPARE(shown().value(QStringLiteral("Bob Other <bob@example.net>")), QStringLiteral("unknown"));
    }

private:
    QTemporaryDir dir;
    QString errorOutput;
};

QTEST_MAIN(GalleryScreenshotsTest)
#include "tst_screenshots.moc"
