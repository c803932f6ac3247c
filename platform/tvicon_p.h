#pragma once

#include <QIcon>
#include <QString>

// The theme icon of a name the library itself uses, falling back to the library's own drawing
// (compiled in as PNG under :/libvemora/theme/<size>/, so that no image plug-in is needed) where
// the current theme has none, so that no button of the library is ever blank. A name without a
// drawing of ours is the plain theme lookup.
QIcon tvThemeIcon(const QString &name);
