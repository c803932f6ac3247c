/*
 * Writes a minimal icon theme on disk whose icons are plain red 16x16 squares, then points QIcon's
 * theme lookup at it.
 */
#include "support/icontheme.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>

bool Vemo::Test::useTestIconTheme(const QString &folder, const QStringList &iconNames)
{
    const QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("test/16x16/actions"))) {
        qWarning() << "useTestIconTheme: cannot make the theme in" << folder;
        return false;
    }
    QFile index(dir.filePath(QStringLiteral("test/index.theme")));
    if (!index.open(QIODevice::WriteOnly)
        || index.write("[Icon Theme]\nName=test\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\n") < 0) {
        qWarning() << "useTestIconTheme: cannot write" << index.fileName();
        return false;
    }
    // The index is closed before any image is written, so it is flushed to disk.
    index.close();
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // Every name gets the same red picture, so tests can check only which names resolve, not what
    // the icons look like.
    for (const QString &name : iconNames) {
        const QString file = dir.filePath(QStringLiteral("test/16x16/actions/%1.png").arg(name));
        if (!image.save(file)) {
            qWarning() << "useTestIconTheme: cannot write" << file;
            return false;
        }
    }
    // This replaces the theme search paths with the one folder where the theme "test" was just
    // written.
    QIcon::setThemeSearchPaths({folder});
    QIcon::setThemeName(QStringLiteral("test"));
    return true;
}
