#pragma once

#include <Vemo/tvf6_export.h>

#include <QScrollArea>

#include <memory>

// A scroll area that asks for the room its widget wants (plus a vertical scroll bar's width, so
// that the widget never needs a horizontal one), bounded by the available size of its screen.
// It follows the widget: when the widget's layout changes, the hint is given anew.
class TVF6_EXPORT TvAdjustingScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit TvAdjustingScrollArea(QWidget *parent = nullptr);
    ~TvAdjustingScrollArea() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
