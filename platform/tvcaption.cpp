#include <Vemo/platform/tvcaption_p.h>

#include <QWidget>

namespace {
const QLatin1String placeholder("[*]");
const QLatin1String escapedPlaceholder("[*][*]");
} // namespace

void tvSetCaption(QWidget *window, const QString &caption)
{
    QString title = caption;
    title.replace(placeholder, escapedPlaceholder);
    window->setWindowTitle(title);
}

QString tvShownCaption(const QWidget *window)
{
    // Qt's rule: of each run of "[*]" an odd one drops its last, then each pair stands for one.
    const QString title = window->windowTitle();
    QString shown;
    qsizetype i = 0;
    while (i < title.size()) {
        if (!QStringView(title).mid(i).startsWith(placeholder)) {
            shown += title.at(i++);
            continue;
        }
        qsizetype run = 0;
        while (QStringView(title).mid(i).startsWith(placeholder)) {
            ++run;
            i += placeholder.size();
        }
        for (qsizetype k = 0; k < run / 2; ++k) {
            shown += placeholder;
        }
    }
    return shown;
}
