#pragma once

#include <Vemo/tvf6_export.h>

#include <QFrame>

// A sunken rule between groups of widgets: a horizontal one spans its row, a vertical one its
// column.
class TVF6_EXPORT TvSeparator : public QFrame
{
    Q_OBJECT

public:
    explicit TvSeparator(Qt::Orientation orientation, QWidget *parent = nullptr);
};
