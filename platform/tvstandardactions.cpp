#include <Vemo/platform/tvstandardactions.h>

#include <Vemo/platform/tvlocalizedstring.h>

#include <QAction>
#include <QIcon>

namespace TvStandardActions {

QAction *copy(QObject *parent)
{
    auto action = new QAction(QIcon::fromTheme(QStringLiteral("edit-copy")), tvi18nc("@action", "&Copy"), parent);
    action->setObjectName(QStringLiteral("edit_copy"));
    action->setShortcuts(QKeySequence::Copy);
    return action;
}

} // namespace TvStandardActions
