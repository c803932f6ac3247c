#include <Vemo/widgets/validation.h>

#include <Vemo/engine/vemo_debug_p.h>
#include <Vemo/platform/tvemailaddress.h>
#include <Vemo/widgets/multivalidator.h>

#include <QRegularExpression>
#include <QRegularExpressionValidator>

using namespace Vemo;
using namespace Vemo::Validation;

namespace {

class EMailValidator : public QValidator
{
public:
    EMailValidator() : QValidator(nullptr) { }

    // Never Invalid, so that a half-typed address can always be continued.
    State validate(QString &input, int &) const override
    {
        return TvEmailAddress::isValidSimpleAddress(input) ? Acceptable : Intermediate;
    }
};

const QString &simpleNamePattern()
{
    // Never destroyed, as every static of this file: objects that go at exit may still need it.
    static const QString &pattern = *new QString(QStringLiteral("[^<>@]*"));
    return pattern;
}

const QString &pgpNamePattern()
{
    static const QString &pattern = *new QString(QStringLiteral("[^0-9<>][^<>@]{4,}"));
    return pattern;
}

std::shared_ptr<QValidator> combined(std::shared_ptr<QValidator> first, const QString &pattern, Flags flags)
{
    return makeMultiValidator({std::move(first), regularExpressionValidator(pattern, flags)});
}

} // namespace

std::shared_ptr<QValidator> Validation::regularExpressionValidator(const QString &pattern, Flags flags)
{
    QRegularExpression re(pattern);
    // The validator matches the pattern anchored inside a group of its own, "\A(?:...)\z", so
    // that is what has to be valid: "\Qabc", "(*UTF)abc" or "(?x)abc # c" are valid alone but
    // swallow or break the anchoring. The pattern alone has to be valid too: ")|(.*" becomes valid
    // only inside the group, meaning something else. A pattern that cannot be used checks
    // nothing, since refusing every entry because of a broken setting would block the user for
    // good.
    const QRegularExpression used(QRegularExpression::anchoredPattern(pattern));
    if (!re.isValid() || !used.isValid()) {
        const QRegularExpression &broken = re.isValid() ? used : re;
        qCWarning(vemoLogCategory).nospace()
            << "Validation::regularExpressionValidator: ignoring the pattern " << pattern
            << ", which is not a valid regular expression for the whole text (" << broken.errorString() << " at offset "
            << broken.patternErrorOffset() << ")";
        re = QRegularExpression();
    }
    if (flags & Required) {
        return std::make_shared<TrimmingValidator<QRegularExpressionValidator>>(re);
    }
    return std::make_shared<TrimmingValidator<EmptyIsAcceptableValidator<QRegularExpressionValidator>>>(re);
}

std::shared_ptr<QValidator> Validation::email(Flags flags)
{
    if (flags & Required) {
        return std::make_shared<TrimmingValidator<EMailValidator>>();
    }
    return std::make_shared<TrimmingValidator<EmptyIsAcceptableValidator<EMailValidator>>>();
}

std::shared_ptr<QValidator> Validation::email(const QString &pattern, Flags flags)
{
    return combined(email(flags), pattern, flags);
}

std::shared_ptr<QValidator> Validation::pgpName(Flags flags)
{
    return regularExpressionValidator(pgpNamePattern(), flags);
}

std::shared_ptr<QValidator> Validation::pgpName(const QString &pattern, Flags flags)
{
    return combined(pgpName(flags), pattern, flags);
}

std::shared_ptr<QValidator> Validation::simpleName(Flags flags)
{
    return regularExpressionValidator(simpleNamePattern(), flags);
}

std::shared_ptr<QValidator> Validation::simpleName(const QString &pattern, Flags flags)
{
    return combined(simpleName(flags), pattern, flags);
}
