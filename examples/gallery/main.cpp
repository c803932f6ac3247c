// vemo-demo [--homedir DIR] [--screenshots DIR] [--list-keys] [--resolve SENDER,RECIPIENT,...]
//
// Shows what the library gives an application, over the GnuPG home DIR or, without --homedir,
// over a demo home made in a temporary folder: the demo's own pages (a key manager, a compose
// window, certificate creation, settings, an audit log), then every widget and dialog on a page of
// its own. With --screenshots every page is rendered into DIR and the program exits; without a
// display it prints the keys and does the same. --resolve drives the compose page for scripts.

#include "gallery.h"
#include "keylisting.h"

#include <Vemo/keycache/keycache.h>
#include <Vemo/selection/newkeyapprovaldialog.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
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
            err() << "vemo-demo: cannot make a temporary folder" << Qt::endl;
            return false;
        }
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.setStandardOutputFile(QProcess::nullDevice());
        script.start(QStringLiteral(VEMO_GALLERY_MAKE_HOME), {home()});
        if (!script.waitForFinished(10 * 60 * 1000) || script.exitStatus() != QProcess::NormalExit
            || script.exitCode() != 0 || script.error() != QProcess::UnknownError) {
            err() << "vemo-demo: cannot make the demo home with " << VEMO_GALLERY_MAKE_HOME << Qt::endl;
            return false;
        }
        made = true;
        // The demo's own configuration folder, so that its key filters give the key lists their
        // looks; the user's configuration stays untouched.
        const QString config = dir.filePath(QStringLiteral("config"));
        if (!Gallery::writeDemoKeyFilters(config)) {
            return false;
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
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
    QTemporaryDir dir {QDir::tempPath() + QStringLiteral("/vemo-demo.XXXXXX")};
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
        err() << "vemo-demo: the key listing did not end within a minute" << Qt::endl;
    }
}

bool writePicture(QWidget *page, const QString &file)
{
    // Lets the page finish what it starts on showing (delayed layouts, queued model updates).
    settle(150);
    if (!page->grab().save(file, "PNG")) {
        err() << "vemo-demo: cannot write " << file << Qt::endl;
        return false;
    }
    return true;
}

// The demo's pages as demo-<name>.png, then every widget page as <name>.png.
int writeScreenshots(QTabWidget &window, QTabWidget &widgetPages, const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        err() << "vemo-demo: cannot make " << folder << Qt::endl;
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

// Drives the compose page as a user would: fills in the addresses, presses "Resolve", approves
// the keys in the approval dialog once its OK button can be pressed, and prints what came out.
int resolveOnComposePage(QTabWidget &window, const QStringList &addresses)
{
    QWidget *page = nullptr;
    const QList<Gallery::DemoPage> pages = Gallery::demoPages();
    for (int i = 0; i < pages.size(); ++i) {
        if (pages.at(i).name == QLatin1String("compose")) {
            window.setCurrentIndex(i);
            page = window.widget(i);
        }
    }
    auto sender = page ? page->findChild<QLineEdit *>(QStringLiteral("sender")) : nullptr;
    auto recipients = page ? page->findChild<QLineEdit *>(QStringLiteral("recipients")) : nullptr;
    auto resolve = page ? page->findChild<QPushButton *>(QStringLiteral("resolve")) : nullptr;
    auto result = page ? page->findChild<QPlainTextEdit *>(QStringLiteral("result")) : nullptr;
    if (!sender || !recipients || !resolve || !result || addresses.isEmpty()) {
        err() << "vemo-demo: no compose page to resolve on" << Qt::endl;
        return 1;
    }
    sender->setText(addresses.first());
    Q_EMIT sender->editingFinished();
    recipients->setText(addresses.mid(1).join(QStringLiteral(", ")));

    QEventLoop loop;
    int status = 1;
    QObject::connect(result, &QPlainTextEdit::textChanged, &loop, [&] {
        QTextStream(stdout) << result->toPlainText() << Qt::endl;
        status = result->toPlainText().startsWith(QLatin1String("Protocol:")) ? 0 : 1;
        loop.quit();
    });
    QTimer approver;
    QObject::connect(&approver, &QTimer::timeout, &loop, [] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto dialog = qobject_cast<Vemo::NewKeyApprovalDialog *>(window);
            auto buttons = dialog && dialog->isVisible() ? dialog->findChild<QDialogButtonBox *>() : nullptr;
            QPushButton *ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
            if (ok && ok->isEnabled()) {
                ok->click();
            }
        }
    });
    approver.start(100);
    QTimer::singleShot(0, resolve, &QPushButton::click);
    QTimer::singleShot(2 * 60 * 1000, &loop, [&loop] {
        err() << "vemo-demo: the resolution did not end within two minutes" << Qt::endl;
        loop.quit();
    });
    loop.exec();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    const bool headless = !hasDisplay();
    if (headless) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vemo-demo"));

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
    const QCommandLineOption resolveOption(QStringLiteral("resolve"),
        QStringLiteral("Resolve the keys of SENDER,RECIPIENT,... on the compose page, approve them, print them "
                       "and exit."),
        QStringLiteral("ADDRESSES"));
    parser.addOption(homedirOption);
    parser.addOption(screenshotsOption);
    parser.addOption(listOption);
    parser.addOption(resolveOption);
    parser.process(app);

    std::optional<DemoHome> demo;
    QString home;
    if (parser.isSet(homedirOption)) {
        const QFileInfo dir(parser.value(homedirOption));
        if (!dir.isDir()) {
            err() << "vemo-demo: not a directory: " << parser.value(homedirOption) << Qt::endl;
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
    Gallery::followEngineFiles(cache);
    cache->startKeyListing();

    QString screenshots = parser.value(screenshotsOption);
    if (headless || parser.isSet(listOption)) {
        if (headless) {
            if (screenshots.isEmpty()) {
                screenshots = QDir::current().absoluteFilePath(QStringLiteral("vemo-demo-screenshots"));
            }
            err() << "vemo-demo: no display to open the window on; printing the keys of " << home;
            if (!parser.isSet(resolveOption)) {
                err() << " and writing a picture of every page to " << screenshots;
            }
            err() << Qt::endl;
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
            err() << "vemo-demo: the page " << page.name << " made no widget" << Qt::endl;
            return 1;
        }
        window.addTab(widget, page.title);
    }
    auto widgetPages = new QTabWidget(&window);
    widgetPages->setDocumentMode(true);
    for (const QString &name : Gallery::pageNames()) {
        QWidget *page = Gallery::createPage(name, widgetPages);
        if (!page) {
            err() << "vemo-demo: the page " << name << " made no widget" << Qt::endl;
            return 1;
        }
        widgetPages->addTab(page, name);
    }
    window.addTab(widgetPages, QStringLiteral("Widgets"));
    window.resize(window.sizeHint().expandedTo(QSize(1000, 700)));

    if (parser.isSet(resolveOption)) {
        waitForKeys(cache);
        window.show();
        return resolveOnComposePage(window, parser.value(resolveOption).split(QLatin1Char(','), Qt::SkipEmptyParts));
    }
    if (!screenshots.isEmpty()) {
        waitForKeys(cache);
        window.show();
        return writeScreenshots(window, *widgetPages, screenshots);
    }
    window.show();
    return app.exec();
}
