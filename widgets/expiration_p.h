#pragma once

// Test seams of widgets/expiration.h. Not installed; not for applications.

#include <Vemo/vemo_export.h>

#include <QDate>

namespace Vemo::Testing {

// The date the expiration rules take as today; a null date restores the system clock.
VEMO_TESTS_EXPORT void setExpirationToday(const QDate &today);

} // namespace Vemo::Testing
