#pragma once

#include <Vemo/vemo_export.h>

#include <QDir>
#include <QWidget>

#include <memory>

namespace Vemo {

// A line edit for a file or directory name that completes names from the file system, with a
// button beside it that opens a file dialog. The directory filter decides both what the
// completion offers and which dialog the button opens: with directories but not files, a
// directory dialog; otherwise an open dialog (existing names only, the default) or a save dialog.
class VEMO_EXPORT FileNameRequester : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
    Q_PROPERTY(bool existingOnly READ existingOnly WRITE setExistingOnly)

public:
    explicit FileNameRequester(QWidget *parent = nullptr);
    explicit FileNameRequester(QDir::Filters filter, QWidget *parent = nullptr);
    ~FileNameRequester() override;

    void setFileName(const QString &name);
    QString fileName() const;

    void setExistingOnly(bool existingOnly);
    bool existingOnly() const;

    void setFilter(QDir::Filters filter);
    QDir::Filters filter() const;

    // In QFileDialog's filter syntax, e.g. "Certificates (*.pem *.der)".
    void setNameFilter(const QString &nameFilter);
    QString nameFilter() const;

    void setAccessibleNameOfLineEdit(const QString &name);
    // The button's tool tip and accessible name.
    void setButtonHint(const QString &hint);

    // Opens the dialog that suits the settings and returns its answer, empty when the user
    // cancels. The button always goes through here, so subclasses can ask in their own way.
    // The dialog runs a nested event loop: when the requester is deleted meanwhile (with its
    // window, say), the answer is empty and the caller must not touch the requester any more.
    virtual QString requestFileName();

Q_SIGNALS:
    // Every change of the text, typed or set.
    void fileNameChanged(const QString &filename);

protected:
    bool event(QEvent *event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
