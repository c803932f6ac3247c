#include <Vemo/platform/tvicon_p.h>

#include <QFile>

QIcon tvThemeIcon(const QString &name)
{
    // The suffix makes QIcon use the SVG icon engine, which draws crisp at every size.
    const QString drawing = QStringLiteral(":/libvemora/theme/%1.svg").arg(name);
    return QIcon::fromTheme(name, QFile::exists(drawing) ? QIcon(drawing) : QIcon());
}
