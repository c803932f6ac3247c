/*
 * Builds a one-pixel sunken rule: a vertical one keeps a fixed width, and any other orientation
 * gives a horizontal one with a fixed height.
 */
#include <Vemo/platform/tvseparator.h>

TvSeparator::TvSeparator(Qt::Orientation orientation, QWidget *parent) : QFrame(parent)
{
    setLineWidth(1);
    setMidLineWidth(0);
    if (orientation == Qt::Vertical) {
        setFrameStyle(QFrame::VLine | QFrame::Sunken);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    } else {
        setFrameStyle(QFrame::HLine | QFrame::Sunken);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
}
