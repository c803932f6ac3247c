// Renders the library's own drawings (icons/*.svg, icons/theme/*.svg) to the PNG files that are
// compiled in, at the sizes the library shows them at and twice those for high-density screens,
// so that the library needs no SVG plug-in at run time. Run once after a drawing changed:
//
//   clang++-19 -std=c++20 -fPIC renderdrawings.cpp -o /tmp/renderdrawings $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/renderdrawings <the resources folder>
//
// It reads the drawings through Qt's SVG image plug-in (libqt6svg6), which only this tool needs.
// It is not part of the build.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

#include <initializer_list>

namespace {

bool render(const QDir &from, const QDir &to, std::initializer_list<int> sizes)
{
    bool ok = true;
    for (const QString &file : from.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        for (const int size : sizes) {
            QImageReader reader(from.filePath(file), "svg");
            reader.setScaledSize(QSize(size, size));
            const QImage image = reader.read();
            if (image.isNull()) {
                QTextStream(stderr) << "cannot read " << from.filePath(file) << ": " << reader.errorString() << '\n';
                ok = false;
                continue;
            }
            const QString folder = QString::number(size);
            to.mkpath(folder);
            const QString target
                = to.filePath(folder + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QStringLiteral(".png"));
            ok = image.save(target, "PNG") && ok;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QDir resources(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    const QDir icons(resources.filePath(QStringLiteral("icons")));
    const QDir theme(icons.filePath(QStringLiteral("theme")));
    // The key icons show as item decorations (16 px), the theme icons on buttons (16 and 22 px).
    const bool ok = render(icons, icons, {16, 32}) && render(theme, theme, {16, 22, 32, 44});
    return ok ? 0 : 1;
}
