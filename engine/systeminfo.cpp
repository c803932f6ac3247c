/*
 * Reads once from the environment whether high contrast is asked for, and on each query combines
 * that with the colour scheme manager's active scheme.
 */
#include <Vemo/engine/systeminfo.h>

#include <Vemo/platform/tvcolorschememanager.h>

#include <QByteArray>

namespace {

bool readHighContrastMode()
{
    // Decimal on purpose: qEnvironmentVariableIntValue would also take "0x1" or "010".
    bool ok = false;
    // Base 10 only: "2" counts as on; "abc", an empty or an unset value fails ok and counts as
    // off.
    const int value = qgetenv("VEMO_HIGH_CONTRAST_MODE").toInt(&ok, 10);
    return ok && value != 0;
}

} // namespace

bool Vemo::SystemInfo::isHighContrastModeActive()
{
    static const bool active = readHighContrastMode();
    return active;
}

bool Vemo::SystemInfo::isHighContrastColorSchemeInUse()
{
    if (!TvColorSchemeManager::instance()->activeSchemeId().isEmpty()) {
        return false;
    }
    return isHighContrastModeActive();
}
