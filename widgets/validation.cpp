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

// QRegularExpressionValidator's constructors take a parent; ours are made without one.
class RegExpValidator : public QRegularExpressionValidator
{
public:
    explicit RegExpValidator(const QRegularExpression &re) : QRegularExpressionValidator(re, nullptr) { }
};

const QString &simpleNamePattern()
{
    static const QString pattern = QStringLiteral("[^<>@]*");
    return pattern;
}

const QString &pgpNamePattern()
{
    static const QString pattern = QStringLiteral("[^0-9<>][^<>@]{4,}");
    return pattern;
}

std::shared_ptr<QValidator> combined(std::shared_ptr<QValidator> first, const QString &pattern, int flags)
{
    return makeMultiValidator({std::move(first), regularExpressionValidator(pattern, flags)});
}

} // namespace

std::shared_ptr<QValidator> Validation::regularExpressionValidator(const QString &pattern, int flags)
{
    QRegularExpression re(pattern);
    if (!re.isValid()) {
        // The validator anchors the pattern inside a group of its own, where a pattern such as
        // ")|(.*" would become valid and mean something else; and refusing every entry because of
        // a broken setting would block the user for good. So it checks nothing.
        qCWarning(vemoLogCategory).nospace() << "Validation::regularExpressionValidator: ignoring the pattern "
                                             << pattern << ", which is not a valid regular expression ("
                                             << re.errorString() << " at offset " << re.patternErrorOffset() << ")";
        re = QRegularExpression();
    }
    if (flags & Required) {
        return std::make_shared<TrimmingValidator<RegExpValidator>>(re);
    }
    return std::make_shared<TrimmingValidator<EmptyIsAcceptableValidator<RegExpValidator>>>(re);
}

std::shared_ptr<QValidator> Validation::email(int flags)
{
    if (flags & Required) {
        return std::make_shared<TrimmingValidator<EMailValidator>>();
    }
    return std::make_shared<TrimmingValidator<EmptyIsAcceptableValidator<EMailValidator>>>();
}

std::shared_ptr<QValidator> Validation::email(const QString &pattern, int flags)
{
    return combined(email(flags), pattern, flags);
}

std::shared_ptr<QValidator> Validation::pgpName(int flags)
{
    return regularExpressionValidator(pgpNamePattern(), flags);
}

std::shared_ptr<QValidator> Validation::pgpName(const QString &pattern, int flags)
{
    return combined(pgpName(flags), pattern, flags);
}

std::shared_ptr<QValidator> Validation::simpleName(int flags)
{
    return regularExpressionValidator(simpleNamePattern(), flags);
}

std::shared_ptr<QValidator> Validation::simpleName(const QString &pattern, int flags)
{
    return combined(simpleName(flags), pattern, flags);
}
