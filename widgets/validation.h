#pragma once

#include <Vemo/vemo_export.h>

#include <QString>
#include <QValidator>

#include <memory>

// Validators for what users type into name and e-mail fields. Every validator judges the text
// without its leading and trailing white space and, unless Required is given, accepts empty input.
// The form inputs use them to choose the error they show; they are not meant to block typing.
//
// An organisation may narrow a field further with a pattern (a regular expression that the whole
// text has to match). A pattern that cannot be used so (not a valid regular expression, also
// once anchored to the whole text) is reported as a warning and checks nothing: the field keeps
// only its built-in rules instead of refusing every entry.
namespace Vemo::Validation {

// A set of bits; no bit set (Flags {}) makes empty input acceptable.
enum Flags {
    // Empty input is judged by the check like any other text, instead of being acceptable.
    Required = 1,
};

// A validator over QRegularExpression(pattern); the whole text must match. An empty pattern
// accepts everything.
VEMO_EXPORT std::shared_ptr<QValidator> regularExpressionValidator(const QString &pattern, Flags flags);

// A simple e-mail address "local@domain". Incomplete addresses are intermediate, never invalid.
VEMO_EXPORT std::shared_ptr<QValidator> email(Flags flags);
VEMO_EXPORT std::shared_ptr<QValidator> email(const QString &pattern, Flags flags);

// An OpenPGP name: at least five characters, not starting with a digit, without <, > and @
// (except as the first character).
VEMO_EXPORT std::shared_ptr<QValidator> pgpName(Flags flags);
VEMO_EXPORT std::shared_ptr<QValidator> pgpName(const QString &pattern, Flags flags);

// Any name without <, > and @.
VEMO_EXPORT std::shared_ptr<QValidator> simpleName(Flags flags);
VEMO_EXPORT std::shared_ptr<QValidator> simpleName(const QString &pattern, Flags flags);

// Judges the trimmed copy of the input with Base; the caller's text and position are not touched.
template<typename Base>
class TrimmingValidator : public Base
{
public:
    using Base::Base;

    QValidator::State validate(QString &input, int &position) const override
    {
        QString trimmed = input.trimmed();
        int trimmedPosition = position;
        return Base::validate(trimmed, trimmedPosition);
    }
};

// Accepts empty input; everything else is Base's to judge.
template<typename Base>
class EmptyIsAcceptableValidator : public Base
{
public:
    using Base::Base;

    QValidator::State validate(QString &input, int &position) const override
    {
        if (input.isEmpty()) {
            return QValidator::Acceptable;
        }
        return Base::validate(input, position);
    }
};

} // namespace Vemo::Validation
