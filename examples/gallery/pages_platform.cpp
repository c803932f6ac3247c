// Pages of the platform layer's widgets.

#include "gallery.h"

#include <Vemo/platform/tvseparator.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QWidget *separatorsPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Above a horizontal separator"), page));
    layout->addWidget(new TvSeparator(Qt::Horizontal, page));
    auto row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Left of a vertical separator"), page));
    row->addWidget(new TvSeparator(Qt::Vertical, page));
    row->addWidget(new QLabel(QStringLiteral("Right of it"), page));
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

const bool registered = Gallery::addPage(QStringLiteral("platform-separators"), separatorsPage);

} // namespace
