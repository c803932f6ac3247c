// Runs vemo-demo --screenshots over the test's engine home and looks at what it wrote: one
// picture per registered page, none of them blank, and not a single line on the error channel
// (Qt warnings, layout complaints and sanitizer reports all end up there).

#include "gallery.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <map>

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
        QVERIFY2(gallery.waitForFinished(5 * 60 * 1000), "the gallery did not end");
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
        // has thousands of other pixels.
        std::map<QRgb, qsizetype> counts;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                ++counts[image.pixel(x, y)];
            }
        }
        qsizetype mostCommon = 0;
        for (const auto &[colour, count] : counts) {
            mostCommon = std::max(mostCommon, count);
        }
        const qsizetype others = qsizetype(image.width()) * image.height() - mostCommon;
        QVERIFY2(others >= 200, qPrintable(QStringLiteral("only %1 pixels differ from the background").arg(others)));
    }

private:
    QTemporaryDir dir;
    QString errorOutput;
};

QTEST_MAIN(GalleryScreenshotsTest)
#include "tst_screenshots.moc"
