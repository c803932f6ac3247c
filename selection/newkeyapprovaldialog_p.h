#pragma once

// Test seams of the new-key approval dialog. Not installed; not for applications.

#include <Vemo/vemo_export.h>

#include <memory>

namespace Vemo {

class KeyFilter;

namespace Testing {

// The fixed key filters the approval dialog gives its combos.
enum class ApprovalFilter {
    Encrypt, // any key that can encrypt
    OpenPGP, // OpenPGP keys that can encrypt
    OpenPGPSign, // usable OpenPGP signing keys of one's own
    SMIME, // S/MIME certificates that can encrypt
    SMIMESign, // usable S/MIME signing certificates of one's own
};

VEMO_TESTS_EXPORT std::shared_ptr<const KeyFilter> approvalFilter(ApprovalFilter filter);

} // namespace Testing
} // namespace Vemo
