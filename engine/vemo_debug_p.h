#pragma once

#include <QLoggingCategory>

// The library's own diagnostics channel. Internal: applications configure it through logging rules,
// they never reach the object itself.
const QLoggingCategory &vemoLogCategory();
