/*
 * Passes the input through every held validator and folds their states into one, Invalid winning
 * over Intermediate and Acceptable only when all agree; fixup() lets each validator rewrite the
 * text in turn, in the order given.
 */
#include <Vemo/widgets/multivalidator.h>

#include <Vemo/engine/vemo_debug_p.h>

using namespace Vemo;

MultiValidator::MultiValidator(const std::vector<std::shared_ptr<QValidator>> &validators) : QValidator(nullptr)
{
    // Null entries are dropped here, so validate() and fixup() call through every element without
    // a check; the logged position is the index in the caller's vector.
    for (std::size_t i = 0; i < validators.size(); ++i) {
        if (validators[i]) {
            m_validators.push_back(validators[i]);
        } else {
            qCWarning(vemoLogCategory) << "MultiValidator: skipping the empty validator at position" << i;
        }
    }
}

MultiValidator::~MultiValidator() = default;

QValidator::State MultiValidator::validate(QString &input, int &position) const
{
    bool invalid = false;
    bool allAcceptable = true;
    // No early exit, so each validator still sees the text and may move the cursor; with no
    // validators the result is Acceptable.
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
