#pragma once

#include <Vemo/tvf6_export.h>

#include <QWidget>

#include <memory>

class QLineEdit;

// A field for a password: the text is masked, a trailing action reveals it while the field holds
// text, and a clear button can be switched on. The password is kept only in the line edit: it is
// never logged and never becomes a tool tip or an accessible name or description.
class TVF6_EXPORT TvPasswordLineEdit : public QWidget
{
    Q_OBJECT

public:
    explicit TvPasswordLineEdit(QWidget *parent = nullptr);
    ~TvPasswordLineEdit() override;

    void setPassword(const QString &password);
    QString password() const;

    void setClearButtonEnabled(bool enabled);
    bool isClearButtonEnabled() const;

    // Whether the password is shown in the clear (the reveal action is on).
    bool isPasswordRevealed() const;

    QLineEdit *lineEdit() const;

Q_SIGNALS:
    // Typed, cleared or set: the new password.
    void passwordChanged(const QString &password);

private:
    class Private;
    std::unique_ptr<Private> d;
};
