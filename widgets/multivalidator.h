#pragma once

#include <Vemo/vemo_export.h>

#include <QValidator>

#include <memory>
#include <vector>

namespace Vemo {

// Combines validators: invalid when any of them says so, acceptable when all accept, otherwise
// intermediate. Every validator is asked each time. The validators are shared, so they live as
// long as the combination; a null one is left out with a warning.
class VEMO_EXPORT MultiValidator : public QValidator
{
    Q_OBJECT
public:
    explicit MultiValidator(const std::vector<std::shared_ptr<QValidator>> &validators);
    ~MultiValidator() override;

    QValidator::State validate(QString &input, int &position) const override;
    void fixup(QString &input) const override;

private:
    std::vector<std::shared_ptr<QValidator>> m_validators;
};

VEMO_EXPORT std::shared_ptr<QValidator> makeMultiValidator(const std::vector<std::shared_ptr<QValidator>> &validators);

} // namespace Vemo
