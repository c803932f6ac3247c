#pragma once

#include <Vemo/vemo_export.h>

#include <QObject>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QValidator;
class QWidget;

namespace Vemo {
class ErrorLabel;

namespace _detail {

// Binds a text widget to the labels of a form: a bold label above it (with "(required)" when the
// field is required), an optional hint, and an error label below that says what is wrong. The
// validator only chooses the error; it is never installed, so the user can type anything. A first
// error is shown when editing ends; an error already shown follows every keystroke. The widget's
// accessible name and description follow label, hint, required state and error.
//
// The labels are children of the widget's parent; the input only watches them (and the widget), so
// it skips whatever has been destroyed.
class VEMO_EXPORT FormTextInputBase
{
protected:
    FormTextInputBase();

public:
    virtual ~FormTextInputBase();
    FormTextInputBase(const FormTextInputBase &) = delete;
    FormTextInputBase &operator=(const FormTextInputBase &) = delete;

    // Adopts the text widget (once) and makes the labels as its siblings.
    void setWidget(QWidget *widget);
    QWidget *widgetInternal() const;
    QLabel *label() const;
    QLabel *hintLabel() const;
    ErrorLabel *errorLabel() const;

    // An empty accessible name means the label text.
    void setLabelText(const QString &text, const QString &accessibleName = QString());
    QString labelText() const;
    QString accessibleName() const;

    // An empty text hides the hint; an empty accessible hint means the text.
    void setHint(const QString &text, const QString &accessibleHint = QString());
    QString hint() const;
    QString accessibleDescription() const;

    void setIsRequired(bool required);
    bool isRequired() const;

    // Used for judging only; the text is not judged again until it changes or editing ends.
    void setValidator(const std::shared_ptr<QValidator> &validator);

    // Empty texts give the defaults "Enter a value." and "Enter a value in the correct format.";
    // an empty accessible text means the visible one.
    void setValueRequiredErrorMessage(const QString &text, const QString &accessibleText = QString());
    void setInvalidEntryErrorMessage(const QString &text, const QString &accessibleText = QString());

    void setToolTip(const QString &toolTip);
    // Also hides a shown error while disabled.
    void setEnabled(bool enabled);

    // The message of the error last determined; empty without error.
    QString currentError() const;

    // True without a validator.
    bool validate(const QString &text, int position) const;

    void onTextChanged();
    void onEditingFinished();

protected:
    // Connections of the widget to this input; they are cut when the input goes, since the widget
    // may outlive it.
    void addWidgetConnection(const QMetaObject::Connection &connection);

private:
    virtual bool hasValue() const = 0;
    virtual bool hasAcceptableInput() const = 0;
    virtual void connectWidget() = 0;

public:
    class Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace _detail

template<typename Widget>
class FormTextInput;

// A form input over a line edit.
template<>
class VEMO_EXPORT FormTextInput<QLineEdit> : public _detail::FormTextInputBase
{
public:
    // A new line edit with the given parent, with its labels.
    static std::unique_ptr<FormTextInput> create(QWidget *parent);

    QLineEdit *widget() const;

private:
    FormTextInput() = default;
    bool hasValue() const override;
    bool hasAcceptableInput() const override;
    void connectWidget() override;
};

} // namespace Vemo
