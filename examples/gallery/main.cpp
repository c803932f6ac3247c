// vemo-gallery [--homedir DIR] [--screenshots DIR]
//
// Shows every widget and dialog of the library on the pages of a tabbed window, over the GnuPG
// home DIR or, without --homedir, over a demo home made in a temporary folder. With --screenshots
// every page is rendered into DIR/<page>.png and the program exits.

#include "gallery.h"
#include "keylisting.h"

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

bool writePicture(QWidget *page, const QString &file)
{
    // Lets the page finish what it starts on showing (delayed layouts, queued model updates).
    settle(150);
    if (!page->grab().save(file, "PNG")) {
        err() << "vemo-gallery: cannot write " << file << Qt::endl;
        return false;
    }
    return true;
}

// The demo's pages as demo-<name>.png, then every widget page as <name>.png.
int writeScreenshots(QTabWidget &window, QTabWidget &widgetPages, const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        err() << "vemo-gallery: cannot make " << folder << Qt::endl;
        return 1;
    }
    int failures = 0;
    const QList<Gallery::DemoPage> demoPages = Gallery::demoPages();
    for (int i = 0; i < demoPages.size(); ++i) {
        window.setCurrentIndex(i);
        const QString file
            = QDir(folder).filePath(QStringLiteral("demo-") + demoPages.at(i).name + QStringLiteral(".png"));
        failures += writePicture(window.widget(i), file) ? 0 : 1;
    }
    window.setCurrentWidget(&widgetPages);
    for (int i = 0; i < widgetPages.count(); ++i) {
        widgetPages.setCurrentIndex(i);
        const QString file = QDir(folder).filePath(widgetPages.tabText(i) + QStringLiteral(".png"));
        failures += writePicture(widgetPages.widget(i), file) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

// Without a display (and without a platform chosen by the caller) a window cannot open: the demo
// says so and does what is useful on a server instead.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char **argv)
{
    const bool headless = !hasDisplay();
    if (headless) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vemo-gallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows what the library gives an application: a key manager, a compose window, certificate creation, "
        "the engine settings, an audit log, and every widget and dialog on pages of their own."));
    parser.addHelpOption();
    const QCommandLineOption homedirOption(
        QStringLiteral("homedir"), QStringLiteral("Use the GnuPG home DIR."), QStringLiteral("DIR"));
    const QCommandLineOption screenshotsOption(QStringLiteral("screenshots"),
        QStringLiteral("Render every page into DIR (demo-<page>.png, <widget page>.png) and exit."),
        QStringLiteral("DIR"));
    const QCommandLineOption listOption(QStringLiteral("list-keys"), QStringLiteral("Print the keys and exit."));
    parser.addOption(homedirOption);
    parser.addOption(screenshotsOption);
    parser.addOption(listOption);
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

    QString screenshots = parser.value(screenshotsOption);
    if (headless || parser.isSet(listOption)) {
        if (headless) {
            if (screenshots.isEmpty()) {
                screenshots = QDir::current().absoluteFilePath(QStringLiteral("vemo-demo-screenshots"));
            }
            err() << "vemo-gallery: no display to open the window on; printing the keys of " << home
                  << " and writing a picture of every page to " << screenshots << Qt::endl;
        }
        waitForKeys(cache);
        QTextStream out(stdout);
        Gallery::printKeyList(out, cache->keys());
        if (!headless) {
            return 0;
        }
    }

    QTabWidget window;
    window.setWindowTitle(QStringLiteral("Vemo demo — %1").arg(home));
    for (const Gallery::DemoPage &page : Gallery::demoPages()) {
        QWidget *widget = Gallery::createDemoPage(page.name, &window);
        if (!widget) {
            err() << "vemo-gallery: the page " << page.name << " made no widget" << Qt::endl;
            return 1;
        }
        window.addTab(widget, page.title);
    }
    auto widgetPages = new QTabWidget(&window);
    widgetPages->setDocumentMode(true);
    for (const QString &name : Gallery::pageNames()) {
        QWidget *page = Gallery::createPage(name, widgetPages);
        if (!page) {
            err() << "vemo-gallery: the page " << name << " made no widget" << Qt::endl;
            return 1;
        }
        widgetPages->addTab(page, name);
    }
    window.addTab(widgetPages, QStringLiteral("Widgets"));
    window.resize(window.sizeHint().expandedTo(QSize(1000, 700)));

    if (!screenshots.isEmpty()) {
        waitForKeys(cache);
        window.show();
        return writeScreenshots(window, *widgetPages, screenshots);
    }
    window.show();
    return app.exec();
}
