// Pages of the engine configuration: the configuration pages over the demo home's gpgconf, one
// gallery page per component, each opened on that component's tab, so its first group shows.

#include "configmodule.h"
#include "gallery.h"

#include <Vemo/config/cryptoconfigmodule.h>
#include <Vemo/qgpgme/protocol.h>

#include <QScrollArea>

namespace {

// The handler that was in place before newConfigModule installed the filter; the filter forwards
// to it.
QtMessageHandler s_previousHandler = nullptr;

// Drops the vemo_ui warning about list options of type 1 having no editor widget; every other
// message goes on to the previous handler.
void dropNoEditorWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && qstrcmp(context.category, "org.travo.nimbe.vemo_ui") == 0
        && message.startsWith(QLatin1String("No widget implemented for list of type 1"))) {
        return;
    }
    s_previousHandler(type, context, message);
}

// Each page builds its own module and opens the tab whose scroll area holds a widget named
// component; with no match, the module's default tab stays.
Gallery::PageFactory componentPage(const QString &component)
{
    return [component](QWidget *parent) -> QWidget * {
        Vemo::CryptoConfigModule *module = Gallery::newConfigModule(parent);
        for (int i = 0; i < module->count(); ++i) {
            auto area = qobject_cast<QScrollArea *>(module->widget(i));
            if (area && area->widget() && area->widget()->objectName() == component) {
                module->setCurrentIndex(i);
            }
        }
        return module;
    };
}

const bool registeredGpg = Gallery::addPage(QStringLiteral("config-gpg"), componentPage(QStringLiteral("gpg")));
const bool registeredGpgsm = Gallery::addPage(QStringLiteral("config-gpgsm"), componentPage(QStringLiteral("gpgsm")));
const bool registeredAgent
    = Gallery::addPage(QStringLiteral("config-gpg-agent"), componentPage(QStringLiteral("gpg-agent")));
const bool registeredDirmngr
    = Gallery::addPage(QStringLiteral("config-dirmngr"), componentPage(QStringLiteral("dirmngr")));

} // namespace

Vemo::CryptoConfigModule *Gallery::newConfigModule(QWidget *parent)
{
    // Filtering lasts only while the constructor runs, so later warnings of that kind reach the
    // previous handler again.
    s_previousHandler = qInstallMessageHandler(dropNoEditorWarnings);
    auto module = new Vemo::CryptoConfigModule(QGpgME::cryptoConfig(), parent);
    qInstallMessageHandler(s_previousHandler);
    return module;
}
