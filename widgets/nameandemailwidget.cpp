/*
 * Builds two FormTextInput line edits, name above e-mail address, in one vertical layout, and
 * forwards the widget's setters and getters to the matching input. Each input's text change is
 * re-emitted as userIDChanged, and userID() joins the trimmed texts. The pattern setters swap in a
 * validator together with its matching error message; the constructor calls them with an empty
 * pattern so each field starts with the default rule.
 */
#include <Vemo/widgets/nameandemailwidget.h>

#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/widgets/errorlabel.h>
#include <Vemo/widgets/formtextinput.h>
#include <Vemo/widgets/validation.h>

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

using namespace Vemo;

namespace {

using LineEditInput = FormTextInput<QLineEdit>;

// Each input adds four widgets, stacked so that the hint sits above the edit and the error label
// right under it.
void addInputToLayout(const LineEditInput &input, QVBoxLayout *layout)
{
    layout->addWidget(input.label());
    layout->addWidget(input.hintLabel());
    layout->addWidget(input.widget());
    layout->addWidget(input.errorLabel());
}

} // namespace

class NameAndEmailWidget::Private
{
public:
    explicit Private(NameAndEmailWidget *qq) : q(qq) { }
    // Runs while the widget's QWidget part still exists, since d goes before the base class is
    // destroyed; the inputs go in reverse of their creation, e-mail first.
    ~Private()
    {
        emailInput.reset();
        nameInput.reset();
    }

    NameAndEmailWidget *const q;
    std::unique_ptr<LineEditInput> nameInput;
    std::unique_ptr<LineEditInput> emailInput;
};

NameAndEmailWidget::NameAndEmailWidget(QWidget *parent, Qt::WindowFlags f)
    : QWidget(parent, f), d(std::make_unique<Private>(this))
{
    auto layout = new QVBoxLayout(this);

    d->nameInput = LineEditInput::create(this);
    d->nameInput->setLabelText(tvi18nc("@label", "Name"), QString());
    d->nameInput->setValueRequiredErrorMessage(tvi18nc("@info", "Enter a name."), QString());
    // An empty pattern installs the default validator and message, so a new widget already refuses
    // <, > and @ before any caller sets a pattern.
    setNamePattern(QString());
    addInputToLayout(*d->nameInput, layout);
    // Extra gap between the name block and the e-mail block, as wide as the style's vertical
    // layout spacing.
    layout->addSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, this));
    // textChanged also fires for setName() and setEmail(), so userIDChanged follows programmatic
    // changes as well as typing.
    connect(d->nameInput->widget(), &QLineEdit::textChanged, this, &NameAndEmailWidget::userIDChanged);

    d->emailInput = LineEditInput::create(this);
    d->emailInput->setLabelText(tvi18nc("@label", "Email address"), QString());
    d->emailInput->setValueRequiredErrorMessage(tvi18nc("@info", "Enter an email address."), QString());
    setEmailPattern(QString());
    addInputToLayout(*d->emailInput, layout);
    connect(d->emailInput->widget(), &QLineEdit::textChanged, this, &NameAndEmailWidget::userIDChanged);
}

NameAndEmailWidget::~NameAndEmailWidget() = default;

void NameAndEmailWidget::setName(const QString &name)
{
    d->nameInput->widget()->setText(name);
}

QString NameAndEmailWidget::name() const
{
    // Trimmed, so "  x  " gives "x" and a field of only spaces gives an empty name; setName() puts
    // the text in as given.
    return d->nameInput->widget()->text().trimmed();
}

void NameAndEmailWidget::setNameIsRequired(bool required)
{
    d->nameInput->setIsRequired(required);
}

bool NameAndEmailWidget::nameIsRequired() const
{
    return d->nameInput->isRequired();
}

void NameAndEmailWidget::setNameLabel(const QString &label)
{
    d->nameInput->setLabelText(label.isEmpty() ? tvi18nc("@label", "Name") : label, QString());
}

QString NameAndEmailWidget::nameLabel() const
{
    return d->nameInput->labelText();
}

void NameAndEmailWidget::setNameHint(const QString &hint)
{
    d->nameInput->setHint(hint, QString());
}

QString NameAndEmailWidget::nameHint() const
{
    return d->nameInput->hint();
}

void NameAndEmailWidget::setNamePattern(const QString &pattern)
{
    // Without a pattern only the built-in rule applies and the message names just that rule; with
    // one, the pattern variant of the validator is used and the message mentions the required
    // format too. Each message has a visual form and a form for screen readers that spells out the
    // characters.
    if (pattern.isEmpty()) {
        d->nameInput->setValidator(Validation::simpleName(Validation::Flags {}));
        d->nameInput->setInvalidEntryErrorMessage(tvi18nc("@info", "The name must not include <, >, and @."),
            tvi18nc("text for screen readers",
                "The name must not include less-than sign, greater-than sign, and at sign."));
    } else {
        d->nameInput->setValidator(Validation::simpleName(pattern, Validation::Flags {}));
        d->nameInput->setInvalidEntryErrorMessage(
            tvi18nc("@info",
                "The name must be in the format required by your organization and it must not include <, >, and @."),
            tvi18nc("text for screen readers",
                "The name must be in the format required by your organization and it must not include less-than sign, "
                "greater-than sign, and at sign."));
    }
}

QString NameAndEmailWidget::nameError() const
{
    return d->nameInput->currentError();
}

void NameAndEmailWidget::setEmail(const QString &email)
{
    d->emailInput->widget()->setText(email);
}

QString NameAndEmailWidget::email() const
{
    return d->emailInput->widget()->text().trimmed();
}

void NameAndEmailWidget::setEmailIsRequired(bool required)
{
    d->emailInput->setIsRequired(required);
}

bool NameAndEmailWidget::emailIsRequired() const
{
    return d->emailInput->isRequired();
}

void NameAndEmailWidget::setEmailLabel(const QString &label)
{
    d->emailInput->setLabelText(label.isEmpty() ? tvi18nc("@label", "Email address") : label, QString());
}

QString NameAndEmailWidget::emailLabel() const
{
    return d->emailInput->labelText();
}

void NameAndEmailWidget::setEmailHint(const QString &hint)
{
    d->emailInput->setHint(hint, QString());
}

QString NameAndEmailWidget::emailHint() const
{
    return d->emailInput->hint();
}

void NameAndEmailWidget::setEmailPattern(const QString &pattern)
{
    // As for the name, the message follows the pattern: the default one shows an example address,
    // the one for a pattern gives none and refers to the organization's format.
    if (pattern.isEmpty()) {
        d->emailInput->setValidator(Validation::email(Validation::Flags {}));
        d->emailInput->setInvalidEntryErrorMessage(tvi18nc(
            "@info", "Enter an email address in the correct format, like %1.", QStringLiteral("name@example.com")));
    } else {
        d->emailInput->setValidator(Validation::email(pattern, Validation::Flags {}));
        d->emailInput->setInvalidEntryErrorMessage(
            tvi18nc("@info", "Enter an email address in the correct format required by your organization."));
    }
}

QString NameAndEmailWidget::emailError() const
{
    return d->emailInput->currentError();
}

QString NameAndEmailWidget::userID() const
{
    const QString n = name();
    const QString e = email();
    if (!n.isEmpty() && !e.isEmpty()) {
        return tvi18nc("@item:intext name and email address", "%1 <%2>", n, e);
    }
    return n.isEmpty() ? e : n;
}

void Vemo::_detail::determineInputErrors(NameAndEmailWidget &widget)
{
    // Name first, then e-mail; the errors this produces are read back through nameError() and
    // emailError().
    widget.d->nameInput->onEditingFinished();
    widget.d->emailInput->onEditingFinished();
}
