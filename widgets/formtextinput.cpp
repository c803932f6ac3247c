/*
 * Binds a text widget to three sibling labels (a caption, a hint and an error label) and keeps
 * them, together with the widget's accessible name and description, in step with the input's
 * state. A subclass supplies the widget through setWidget and, in connectWidget, routes its text
 * changes and end of editing to onTextChanged and onEditingFinished. Those calls judge the text in
 * updateError, which refreshes the error label and then calls updateAccessibleNameAndDescription.
 * The setters for label, hint, required state and enabled state update the labels and the
 * accessibility texts at once, but they do not judge the text again.
 */
#include <Vemo/widgets/formtextinput.h>

#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/widgets/errorlabel.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

#include <vector>

using namespace Vemo;
using namespace Vemo::_detail;

namespace {

QString defaultValueRequiredErrorMessage()
{
    return tvi18nc("@info", "Enter a value.");
}

QString defaultInvalidEntryErrorMessage()
{
    return tvi18nc("@info", "Enter a value in the correct format.");
}

QString formatErrorMessage(const QString &message)
{
    // An empty message gives an empty text, so NoError produces the empty text that hides the
    // error label in updateError.
    return message.isEmpty() ? QString() : tvi18nc("@info", "Error: %1", message);
}

// The labels have the widget as their buddy, so an "&" in their text would be taken for a
// shortcut and hidden: a label, hint or message from the configuration shows as written.
QString withoutShortcut(const QString &text)
{
    QString shown = text;
    // Every "&" is doubled, so "Terms & Conditions" becomes "Terms && Conditions" and is shown
    // with a single "&". The error label's text is compared against this escaped form in
    // updateError.
    return shown.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QLabel *makeLabel(QLabel *label, QWidget *buddy)
{
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// The widget and the labels are held through QPointer, so each one reads as null once it has been
// destroyed; every method checks for that before touching it.
class FormTextInputBase::Private
{
public:
    enum Error {
        NoError,
        ValueMissing,
        InvalidEntry,
    };

    explicit Private(FormTextInputBase *qq) : q(qq) { }

    QString errorMessage(Error error) const;
    QString accessibleErrorMessage(Error error) const;
    void updateError();
    void updateLabel();
    void updateAccessibleNameAndDescription();

    FormTextInputBase *const q;
    QPointer<QLabel> label;
    QPointer<QLabel> hintLabel;
    QPointer<QWidget> widget;
    QPointer<ErrorLabel> errorLabel;
    std::shared_ptr<QValidator> validator;
    QString labelText;
    QString hintText;
    QString accessibleName;
    // The visible messages start as the defaults. The accessible ones stay empty until set, and an
    // empty accessible message falls back to the visible one.
    QString valueRequiredErrorMessage = defaultValueRequiredErrorMessage();
    QString accessibleValueRequiredErrorMessage;
    QString invalidEntryErrorMessage = defaultInvalidEntryErrorMessage();
    QString accessibleInvalidEntryErrorMessage;
    Error error = NoError;
    bool required = false;
    bool editingInProgress = false;
    // The widget's description as its owner set it, and the one set here last: errors replace
    // each other in the description instead of piling up behind the owner's text.
    QString ownDescription;
    QString lastSetDescription;
    std::vector<QMetaObject::Connection> connections;
};

QString FormTextInputBase::Private::errorMessage(Error e) const
{
    switch (e) {
    case ValueMissing:
        return valueRequiredErrorMessage;
    case InvalidEntry:
        return invalidEntryErrorMessage;
    case NoError:
        break;
    }
    return {};
}

QString FormTextInputBase::Private::accessibleErrorMessage(Error e) const
{
    // Every shown error has a wording for screen readers; without a special one it is the visible one.
    switch (e) {
    case ValueMissing:
        return accessibleValueRequiredErrorMessage.isEmpty() ? valueRequiredErrorMessage
                                                             : accessibleValueRequiredErrorMessage;
    case InvalidEntry:
        return accessibleInvalidEntryErrorMessage.isEmpty() ? invalidEntryErrorMessage
                                                            : accessibleInvalidEntryErrorMessage;
    case NoError:
        break;
    }
    return {};
}

void FormTextInputBase::Private::updateError()
{
    // Without an error label nothing is judged, so error, and with it currentError, keeps its last
    // value.
    if (!errorLabel) {
        return;
    }
    // A missing value takes precedence over the validator. A field that is not required goes to
    // the validator even when it is empty, and whitespace-only text counts as no value.
    if (required && !q->hasValue()) {
        error = ValueMissing;
    } else if (!q->hasAcceptableInput()) {
        error = InvalidEntry;
    } else {
        error = NoError;
    }
    const QString text = formatErrorMessage(errorMessage(error));
    const bool errorShown = !errorLabel->text().isEmpty();
    // error has already been updated at this point, so currentError is current even when the label
    // is left alone. Typing an invalid text while no error is shown stops here; only
    // editingFinished shows it. Once an error is shown, each keystroke switches or clears it,
    // because the new text differs from the label's.
    if (withoutShortcut(text) == errorLabel->text() || (!errorShown && editingInProgress)) {
        return;
    }
    errorLabel->setVisible(!text.isEmpty());
    errorLabel->setText(withoutShortcut(text));
    // The label's accessible name carries the screen-reader wording, wrapped in the same "Error:
    // %1" format.
    errorLabel->setAccessibleName(text.isEmpty() ? QString() : formatErrorMessage(accessibleErrorMessage(error)));
    // Must come after the visibility change, since the description and name read whether the error
    // label is hidden.
    updateAccessibleNameAndDescription();
}

void FormTextInputBase::Private::updateLabel()
{
    if (!label) {
        return;
    }
    label->setText(
        withoutShortcut(required ? tvi18nc("@label label text (required)", "%1 (required)", labelText) : labelText));
}

void FormTextInputBase::Private::updateAccessibleNameAndDescription()
{
    if (!widget) {
        return;
    }
    // Without a name of our own, the name the accessibility layer already reports for the widget
    // is cached and then kept.
    if (accessibleName.isEmpty()) {
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget)) {
            accessibleName = iface->text(QAccessible::Name);
        }
    }
    // isHidden reflects the setVisible calls made here even before the window is shown, and it is
    // true while setEnabled(false) hides the error.
    const bool errorShown = errorLabel && !errorLabel->isHidden();

    // A description that differs from the one set here last must have been set by the owner, so it
    // becomes the owner's new text.
    if (widget->accessibleDescription() != lastSetDescription) {
        ownDescription = widget->accessibleDescription();
    }
    QString description = hintLabel ? hintLabel->accessibleName() : QString();
    if (description.isEmpty()) {
        // What the accessibility layer reports without a description of ours: the owner's text,
        // else the tool tip.
        description = ownDescription.isEmpty() ? widget->toolTip() : ownDescription;
    }
    if (errorShown) {
        // For example, hint "Use the form name@domain" plus error "Error: Enter a value." gives
        // "Use the form name@domain Error: Enter a value.".
        description
            = description.isEmpty() ? errorLabel->accessibleName() : description + u' ' + errorLabel->accessibleName();
    }
    if (widget->accessibleDescription() != description) {
        widget->setAccessibleDescription(description);
    }
    // Recorded even when unchanged, so the owner-change check at the top compares against what the
    // widget holds now.
    lastSetDescription = description;

    // For example, "Email (required), invalid entry" while an error is shown.
    QString name = required ? tvi18nc("text for screen readers", "%1 (required)", accessibleName) : accessibleName;
    if (errorShown) {
        name += QLatin1String(", ") + tvi18nc("text for screen readers", "invalid entry");
    }
    if (label && label->accessibleName() != name) {
        label->setAccessibleName(name);
    }
    if (widget->accessibleName() != name) {
        widget->setAccessibleName(name);
    }
}

FormTextInputBase::FormTextInputBase() : d(std::make_unique<Private>(this)) { }

FormTextInputBase::~FormTextInputBase()
{
    // The lambdas capture this, and the widget may outlive the input, so each recorded connection
    // is cut here.
    for (const auto &connection : d->connections) {
        QObject::disconnect(connection);
    }
}

void FormTextInputBase::addWidgetConnection(const QMetaObject::Connection &connection)
{
    d->connections.push_back(connection);
}

void FormTextInputBase::setWidget(QWidget *widget)
{
    // The labels become children of the widget's parent; a null widget gives labels without a
    // parent or buddy.
    QWidget *parent = widget ? widget->parentWidget() : nullptr;
    d->widget = widget;
    d->label = makeLabel(new QLabel(parent), widget);
    QFont font = d->label->font();
    font.setWeight(QFont::Bold);
    d->label->setFont(font);
    d->hintLabel = makeLabel(new QLabel(parent), widget);
    // The hint stays hidden until setHint gets a text, and the error label stays hidden until
    // updateError finds an error.
    d->hintLabel->setVisible(false);
    d->errorLabel = new ErrorLabel(parent);
    makeLabel(d->errorLabel, widget);
    d->errorLabel->setVisible(false);
    if (widget) {
        // The widget's existing description counts as the owner's; recording it as the last-set
        // description too keeps it from being mistaken for a change.
        d->ownDescription = widget->accessibleDescription();
        d->lastSetDescription = d->ownDescription;
        // Called here rather than in a constructor, so the subclass override is the one that runs.
        connectWidget();
    }
}

QWidget *FormTextInputBase::widgetInternal() const
{
    return d->widget;
}

QLabel *FormTextInputBase::label() const
{
    return d->label;
}

QLabel *FormTextInputBase::hintLabel() const
{
    return d->hintLabel;
}

ErrorLabel *FormTextInputBase::errorLabel() const
{
    return d->errorLabel;
}

void FormTextInputBase::setLabelText(const QString &text, const QString &accessibleName)
{
    d->labelText = text;
    // If both texts are empty, updateAccessibleNameAndDescription falls back to the name the
    // widget already reports.
    d->accessibleName = accessibleName.isEmpty() ? text : accessibleName;
    d->updateLabel();
    d->updateAccessibleNameAndDescription();
}

QString FormTextInputBase::labelText() const
{
    return d->labelText;
}

QString FormTextInputBase::accessibleName() const
{
    return d->accessibleName;
}

void FormTextInputBase::setHint(const QString &text, const QString &accessibleHint)
{
    // Once the hint label is gone, the text is not even stored, and hint() returns empty.
    if (!d->hintLabel) {
        return;
    }
    d->hintText = text;
    d->hintLabel->setVisible(!text.isEmpty());
    d->hintLabel->setText(withoutShortcut(text));
    d->hintLabel->setAccessibleName(accessibleHint.isEmpty() ? text : accessibleHint);
    d->updateAccessibleNameAndDescription();
}

QString FormTextInputBase::hint() const
{
    return d->hintLabel ? d->hintText : QString();
}

QString FormTextInputBase::accessibleDescription() const
{
    return d->hintLabel ? d->hintLabel->accessibleName() : QString();
}

void FormTextInputBase::setIsRequired(bool required)
{
    // Only the label and the accessibility texts change; whether a value is missing is judged at
    // the next text change or end of editing.
    d->required = required;
    d->updateLabel();
    d->updateAccessibleNameAndDescription();
}

bool FormTextInputBase::isRequired() const
{
    return d->required;
}

void FormTextInputBase::setValidator(const std::shared_ptr<QValidator> &validator)
{
    d->validator = validator;
}

void FormTextInputBase::setValueRequiredErrorMessage(const QString &text, const QString &accessibleText)
{
    d->valueRequiredErrorMessage = text.isEmpty() ? defaultValueRequiredErrorMessage() : text;
    d->accessibleValueRequiredErrorMessage = accessibleText.isEmpty() ? d->valueRequiredErrorMessage : accessibleText;
}

void FormTextInputBase::setInvalidEntryErrorMessage(const QString &text, const QString &accessibleText)
{
    d->invalidEntryErrorMessage = text.isEmpty() ? defaultInvalidEntryErrorMessage() : text;
    d->accessibleInvalidEntryErrorMessage = accessibleText.isEmpty() ? d->invalidEntryErrorMessage : accessibleText;
}

void FormTextInputBase::setToolTip(const QString &toolTip)
{
    if (d->label) {
        d->label->setToolTip(toolTip);
    }
    if (d->widget) {
        // The tool tip serves as the description fallback only from the next accessibility update
        // on.
        d->widget->setToolTip(toolTip);
    }
}

void FormTextInputBase::setEnabled(bool enabled)
{
    if (d->label) {
        d->label->setEnabled(enabled);
    }
    if (d->widget) {
        d->widget->setEnabled(enabled);
    }
    if (d->errorLabel) {
        // Re-enabling brings back an error that is still in the label's text.
        d->errorLabel->setVisible(enabled && !d->errorLabel->text().isEmpty());
    }
    // A hidden error is not announced either.
    d->updateAccessibleNameAndDescription();
}

QString FormTextInputBase::currentError() const
{
    return d->errorMessage(d->error);
}

bool FormTextInputBase::validate(const QString &text, int position) const
{
    if (!d->validator) {
        return true;
    }
    // QValidator::validate takes its arguments by non-const reference and may change them, so
    // copies are passed. An Intermediate result counts as unacceptable.
    QString copy = text;
    int pos = position;
    return d->validator->validate(copy, pos) == QValidator::Acceptable;
}

void FormTextInputBase::onTextChanged()
{
    d->editingInProgress = true;
    d->updateError();
}

void FormTextInputBase::onEditingFinished()
{
    d->editingInProgress = false;
    d->updateError();
}

std::unique_ptr<FormTextInput<QLineEdit>> FormTextInput<QLineEdit>::create(QWidget *parent)
{
    // The constructor is private, so the instance is made with new here rather than with
    // std::make_unique.
    std::unique_ptr<FormTextInput> input(new FormTextInput);
    // setWidget takes this parent as the labels' parent.
    input->setWidget(new QLineEdit(parent));
    return input;
}

QLineEdit *FormTextInput<QLineEdit>::widget() const
{
    // Null once the line edit is destroyed, which the callers below check.
    return qobject_cast<QLineEdit *>(widgetInternal());
}

bool FormTextInput<QLineEdit>::hasValue() const
{
    const QLineEdit *edit = widget();
    return edit && !edit->text().trimmed().isEmpty();
}

bool FormTextInput<QLineEdit>::hasAcceptableInput() const
{
    const QLineEdit *edit = widget();
    return edit && validate(edit->text(), edit->cursorPosition());
}

void FormTextInput<QLineEdit>::connectWidget()
{
    QLineEdit *edit = widget();
    // The line edit is the context object, so each connection also ends when the line edit is
    // destroyed.
    addWidgetConnection(QObject::connect(edit, &QLineEdit::editingFinished, edit, [this]() { onEditingFinished(); }));
    addWidgetConnection(QObject::connect(edit, &QLineEdit::textChanged, edit, [this]() { onTextChanged(); }));
}
