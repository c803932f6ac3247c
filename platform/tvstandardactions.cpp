/*
 * Builds the platform's standard Copy action: a themed icon, translated text with a mnemonic, an
 * object name and the Copy shortcuts, owned by its parent.
 */
#include <Vemo/platform/tvstandardactions.h>

#include <Vemo/platform/tvicon_p.h>
#include <Vemo/platform/tvlocalizedstring.h>

#include <QAction>
#include <QIcon>

namespace TvStandardActions {

QAction *copy(QObject *parent)
{
    auto action = new QAction(tvThemeIcon(QStringLiteral("edit-copy")), tvi18nc("@action", "&Copy"), parent);
    action->setObjectName(QStringLiteral("edit_copy"));
    action->setShortcuts(QKeySequence::Copy);
    return action;
}

} // namespace TvStandardActions
