#pragma once

#include <QDebug>
#include <QLoggingCategory>

// Engine errors print through the layer's public form: one definition for library and layer.
#include <Vemo/qgpgme/metatypes.h>

// The library's own diagnostics channel. Internal: applications configure it through logging rules,
// they never reach the object itself.
const QLoggingCategory &vemoLogCategory();
