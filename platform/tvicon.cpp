#include <Vemo/platform/tvicon_p.h>

#include <QFile>
#include <QHash>

QIcon tvThemeIcon(const QString &name)
{
    // Raster drawings at each size the library shows icons at, and twice that for high-density
    // screens: PNG needs no image plug-in, so the fallback works wherever the library runs. Each
    // drawing is made once per name: an icon keeps the pixmaps it has decoded, so the rows of a
    // list that share it decode each file once instead of once per row. The drawings come from
    // the compiled-in files alone; the theme is asked on every call. GUI thread only.
    // Never destroyed: objects that go at the end of the process may still need it.
    static QHash<QString, QIcon> &drawings = *new QHash<QString, QIcon>;
    auto it = drawings.constFind(name);
    if (it == drawings.constEnd()) {
        QIcon drawing;
        for (const int size : {16, 22, 32, 44}) {
            const QString file = QStringLiteral(":/libvemora/theme/%1/%2.png").arg(size).arg(name);
            if (QFile::exists(file)) {
                drawing.addFile(file, QSize(size, size));
            }
        }
        it = drawings.insert(name, drawing);
    }
    return QIcon::fromTheme(name, *it);
}
