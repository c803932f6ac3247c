#include <Vemo/widgets/multivalidator.h>

using namespace Vemo;

MultiValidator::MultiValidator(const std::vector<std::shared_ptr<QValidator>> &validators)
    : QValidator(nullptr), m_validators(validators)
{ }

MultiValidator::~MultiValidator() = default;

QValidator::State MultiValidator::validate(QString &input, int &position) const
{
    bool invalid = false;
    bool allAcceptable = true;
    for (const auto &validator : m_validators) {
        const State state = validator->validate(input, position);
        invalid = invalid || state == Invalid;
        allAcceptable = allAcceptable && state == Acceptable;
    }
    if (invalid) {
        return Invalid;
    }
    return allAcceptable ? Acceptable : Intermediate;
}

void MultiValidator::fixup(QString &input) const
{
    for (const auto &validator : m_validators) {
        validator->fixup(input);
    }
}

std::shared_ptr<QValidator> Vemo::makeMultiValidator(const std::vector<std::shared_ptr<QValidator>> &validators)
{
    return std::make_shared<MultiValidator>(validators);
}
