/*
 * Keeps the label's window and text in the colour scheme's negative colours. The palette is built
 * at construction and built again from the event filter on the application object each time the
 * application palette changes, so the colours follow the current scheme.
 */
#include <Vemo/widgets/errorlabel.h>

#include <Vemo/platform/tvcolorscheme.h>

#include <QCoreApplication>
#include <QEvent>

namespace {

void applyErrorPalette(QWidget *widget)
{
    // Only the error roles are set, so every other role keeps following the widget's own palette.
    QPalette palette;
    // Each colour group takes its colours from its own scheme, so inactive and disabled labels use
    // that group's shades.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const TvColorScheme scheme(group, TvColorScheme::View);
        palette.setBrush(group, QPalette::Window, scheme.background(TvColorScheme::NegativeBackground));
        palette.setBrush(group, QPalette::WindowText, scheme.foreground(TvColorScheme::NegativeText));
    }
    widget->setPalette(palette);
}

} // namespace

namespace Vemo {

ErrorLabel::ErrorLabel(QWidget *parent) : QLabel(parent)
{
    applyErrorPalette(this);
    if (qApp) {
        qApp->installEventFilter(this);
    }
}

ErrorLabel::~ErrorLabel()
{
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

bool ErrorLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        applyErrorPalette(this);
    }
    // Returning false passes every event on to its receiver.
    return false;
}

} // namespace Vemo
