#pragma once

#include <Vemo/vemo_export.h>

#include <QObject>

// Tells when the application palette changes (a new colour scheme, light to dark), so that
// widgets which derive colours of their own from it can follow. Only the application object is
// watched; its events are passed on untouched.
class VEMO_EXPORT ApplicationPaletteWatcher : public QObject
{
    Q_OBJECT
public:
    explicit ApplicationPaletteWatcher(QObject *parent = nullptr);
    ~ApplicationPaletteWatcher() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void paletteChanged();
};
