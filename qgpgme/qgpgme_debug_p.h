#pragma once

#include <QLoggingCategory>

// The layer writes to the library's category (by name), so one filter rule covers both.
Q_DECLARE_LOGGING_CATEGORY(QGPGME_LOG)
