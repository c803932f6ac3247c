#pragma once

#include <Vemo/vemo_export.h>

#include <QWidget>

#include <memory>

namespace Vemo {
class NameAndEmailWidget;
namespace _detail {
void determineInputErrors(NameAndEmailWidget &widget);
}

// A name field over an e-mail address field, each with label, hint and error (see FormTextInput),
// and the user ID built from them. Neither field is required until the caller says so.
class VEMO_EXPORT NameAndEmailWidget : public QWidget
{
    Q_OBJECT
public:
    explicit NameAndEmailWidget(QWidget *parent = nullptr, Qt::WindowFlags f = {});
    ~NameAndEmailWidget() override;

    void setName(const QString &name);
    // Without surrounding white space.
    QString name() const;
    void setNameIsRequired(bool required);
    bool nameIsRequired() const;
    // An empty label gives "Name".
    void setNameLabel(const QString &label);
    QString nameLabel() const;
    void setNameHint(const QString &hint);
    QString nameHint() const;
    // A name must not hold <, > and @; a pattern (a regular expression) narrows it further.
    void setNamePattern(const QString &pattern);
    QString nameError() const;

    void setEmail(const QString &email);
    QString email() const;
    void setEmailIsRequired(bool required);
    bool emailIsRequired() const;
    // An empty label gives "Email address".
    void setEmailLabel(const QString &label);
    QString emailLabel() const;
    void setEmailHint(const QString &hint);
    QString emailHint() const;
    void setEmailPattern(const QString &pattern);
    QString emailError() const;

    // "Name <address>", or whichever of the two is given; empty with neither.
    QString userID() const;

Q_SIGNALS:
    void userIDChanged();

private:
    friend void _detail::determineInputErrors(NameAndEmailWidget &widget);
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
