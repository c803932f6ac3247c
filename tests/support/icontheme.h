#pragma once

// A tiny icon theme for tests that compare QIcon::name(): QIcon::fromTheme() gives a named icon
// only when the current theme has it.

#include <QString>
#include <QStringList>

namespace Vemo::Test {

// Writes the theme "test" into folder (which must exist), with a 16x16 picture for each of
// iconNames, and makes it the application's icon theme. False (with a warning) when a file cannot
// be written.
bool useTestIconTheme(const QString &folder, const QStringList &iconNames);

} // namespace Vemo::Test
