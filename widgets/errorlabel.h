#pragma once

#include <Vemo/vemo_export.h>

#include <QLabel>

namespace Vemo {

// A label in the colour scheme's error colours (window and text of every colour group), for
// error messages next to form fields. It follows changes of the application palette, so a switch
// between light and dark schemes keeps the message readable.
class VEMO_EXPORT ErrorLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ErrorLabel(QWidget *parent = nullptr);
    ~ErrorLabel() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace Vemo
