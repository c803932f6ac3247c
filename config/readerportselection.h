#pragma once

#include <Vemo/vemo_export.h>

#include <QWidget>

#include <memory>

namespace Vemo {

// Chooses the smart-card reader that scdaemon shall use: the default reader, one of the readers
// scdaemon reports, or a reader ID or port number typed into the last item. The value is the text
// of scdaemon's "reader-port" option; empty means the default reader.
//
// The reader list is asked for once, in the constructor, which blocks until scdaemon answered or
// the query failed (then only the default and the custom item are offered).
class VEMO_EXPORT ReaderPortSelection : public QWidget
{
    Q_OBJECT

public:
    explicit ReaderPortSelection(QWidget *parent = nullptr);
    ~ReaderPortSelection() override;

    // Empty selects the default reader; a reader's exact name selects that reader; any other
    // value goes into the custom item.
    void setValue(const QString &value);
    QString value() const;

Q_SIGNALS:
    // After every change of the chosen item and every keystroke in the custom item.
    void valueChanged(const QString &newValue);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
