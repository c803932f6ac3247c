#pragma once

#include <Vemo/tvf6_export.h>

class QAction;
class QObject;

// The platform's standard actions. Each call makes a new action owned by the parent; the caller
// connects its triggered() signal and places it.
namespace TvStandardActions {
// "&Copy" with the themed icon "edit-copy" and the platform's Copy shortcut.
TVF6_EXPORT QAction *copy(QObject *parent);
} // namespace TvStandardActions
