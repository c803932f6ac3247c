#include <Vemo/platform/tvicon_p.h>

#include <QFile>

QIcon tvThemeIcon(const QString &name)
{
    // Raster drawings at each size the library shows icons at, and twice that for high-density
    // screens: PNG needs no image plug-in, so the fallback works wherever the library runs.
    QIcon drawing;
    for (const int size : {16, 22, 32, 44}) {
        const QString file = QStringLiteral(":/libvemora/theme/%1/%2.png").arg(size).arg(name);
        if (QFile::exists(file)) {
            drawing.addFile(file, QSize(size, size));
        }
    }
    return QIcon::fromTheme(name, drawing);
}
