// vemo-gallery [--homedir DIR] [--screenshots DIR]
//
// Shows every widget and dialog of the library on the pages of a tabbed window, over the GnuPG
// home DIR or, without --homedir, over a demo home made in a temporary folder. With --screenshots
// every page is rendered into DIR/<page>.png and the program exits.

#include "gallery.h"

#include <Vemo/keycache/keycache.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <gpgme++/keylistresult.h>

#include <memory>
#include <optional>

namespace {

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// A demo home made by the test fixture's script, as tools/run-demo makes it; its agent is stopped
// and the folder removed when the gallery ends.
class DemoHome
{
public:
    bool make()
    {
        if (!dir.isValid()) {
            err() << "vemo-gallery: cannot make a temporary folder" << Qt::endl;
            return false;
        }
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.setStandardOutputFile(QProcess::nullDevice());
        script.start(QStringLiteral(VEMO_GALLERY_MAKE_HOME), {home()});
        if (!script.waitForFinished(10 * 60 * 1000) || script.exitStatus() != QProcess::NormalExit
            || script.exitCode() != 0 || script.error() != QProcess::UnknownError) {
            err() << "vemo-gallery: cannot make the demo home with " << VEMO_GALLERY_MAKE_HOME << Qt::endl;
            return false;
        }
        made = true;
        return true;
    }

    QString home() const { return dir.filePath(QStringLiteral("home")); }

    ~DemoHome()
    {
        if (made) {
            QProcess::execute(QStringLiteral("gpgconf"),
                {QStringLiteral("--homedir"), home(), QStringLiteral("--kill"), QStringLiteral("all")});
        }
    }

private:
    QTemporaryDir dir {QDir::tempPath() + QStringLiteral("/vemo-gallery.XXXXXX")};
    bool made = false;
};

void settle(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits (bounded) for the first listing, so that pages with keys are filled when rendered.
void waitForKeys(const std::shared_ptr<Vemo::KeyCache> &cache)
{
    if (cache->initialized()) {
        return;
    }
    QEventLoop loop;
    QObject::connect(cache.get(), &Vemo::KeyCache::keyListingDone, &loop, &QEventLoop::quit);
    QTimer::singleShot(60 * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    if (!cache->initialized()) {
        err() << "vemo-gallery: the key listing did not end within a minute" << Qt::endl;
    }
}

int writeScreenshots(QTabWidget &window, const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        err() << "vemo-gallery: cannot make " << folder << Qt::endl;
        return 1;
    }
    int failures = 0;
    for (int i = 0; i < window.count(); ++i) {
        window.setCurrentIndex(i);
        // Lets pages finish what they start on showing (delayed layouts, queued model updates).
        settle(150);
        const QString file = QDir(folder).filePath(window.tabText(i) + QStringLiteral(".png"));
        if (!window.widget(i)->grab().save(file, "PNG")) {
            err() << "vemo-gallery: cannot write " << file << Qt::endl;
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vemo-gallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the widgets and dialogs of the library."));
    parser.addHelpOption();
    const QCommandLineOption homedirOption(
        QStringLiteral("homedir"), QStringLiteral("Use the GnuPG home DIR."), QStringLiteral("DIR"));
    const QCommandLineOption screenshotsOption(QStringLiteral("screenshots"),
        QStringLiteral("Render every page into DIR/<page>.png and exit."), QStringLiteral("DIR"));
    parser.addOption(homedirOption);
    parser.addOption(screenshotsOption);
    parser.process(app);

    std::optional<DemoHome> demo;
    QString home;
    if (parser.isSet(homedirOption)) {
        const QFileInfo dir(parser.value(homedirOption));
        if (!dir.isDir()) {
            err() << "vemo-gallery: not a directory: " << parser.value(homedirOption) << Qt::endl;
            return 2;
        }
        home = dir.absoluteFilePath();
    } else {
        demo.emplace();
        if (!demo->make()) {
            return 1;
        }
        home = demo->home();
    }
    // Before the first engine call: the engine reads its home once.
    qputenv("GNUPGHOME", QFile::encodeName(home));

    const std::shared_ptr<Vemo::KeyCache> cache = Vemo::KeyCache::mutableInstance();
    cache->startKeyListing();

    QTabWidget window;
    window.setWindowTitle(QStringLiteral("Vemo widget gallery — %1").arg(home));
    window.setDocumentMode(true);
    for (const QString &name : Gallery::pageNames()) {
        QWidget *page = Gallery::createPage(name, &window);
        if (!page) {
            err() << "vemo-gallery: the page " << name << " made no widget" << Qt::endl;
            return 1;
        }
        window.addTab(page, name);
    }
    window.resize(window.sizeHint().expandedTo(QSize(900, 640)));

    if (parser.isSet(screenshotsOption)) {
        waitForKeys(cache);
        window.show();
        return writeScreenshots(window, parser.value(screenshotsOption));
    }
    window.show();
    return app.exec();
}
