#include <Vemo/widgets/docaction.h>

#include <Vemo/engine/vemo_debug_p.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace Vemo {

class DocAction::Private
{
public:
    Private(const QString &fileName, const QUrl &docUrl, const QString &pathHint)
    {
        QString hint = pathHint.isNull() ? QStringLiteral("/../share/vemora") : pathHint;
        if (!hint.startsWith(QLatin1Char('/'))) {
            hint.prepend(QLatin1Char('/'));
        }
        path = QDir(QCoreApplication::applicationDirPath() + hint).filePath(fileName);
        // Only a file counts: a folder of that name, or the folder itself for an empty name, is
        // no documentation.
        if (!fileName.isEmpty() && QFileInfo(path).isFile()) {
            enabled = true;
        } else {
            url = docUrl;
            enabled = url.isValid();
        }
    }

    void open() const
    {
        if (!enabled) {
            return;
        }
        if (url.isValid()) {
            qCDebug(vemoLogCategory) << "Opening:" << url;
            QDesktopServices::openUrl(url);
        } else {
            qCDebug(vemoLogCategory) << "Opening:" << path;
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        }
    }

    QString path;
    bool enabled = false;
    // Only set when the file is missing: an installed file always wins.
    QUrl url;
};

DocAction::DocAction(const QIcon &icon, const QString &text, const QString &fileName, const QString &pathHint,
    const QUrl &url, QObject *parent)
    : QAction(icon, text, parent), d(new Private(fileName, url, pathHint))
{
    setVisible(d->enabled);
    setEnabled(d->enabled);
    connect(this, &QAction::triggered, this, [this] { d->open(); });
}

DocAction::~DocAction() = default;

} // namespace Vemo
