#pragma once

#include <QLoggingCategory>

// Diagnostics of the layer's widgets and models.
Q_DECLARE_LOGGING_CATEGORY(tvWidgetsLog)
