/*
 * Builds the classification settings from group General of vemo-classifyrc, binding
 * p7mWithoutExtensionAreEmail to its member with default true.
 */
#include <Vemo/engine/classifyconfig.h>

using namespace Vemo;

ClassifyConfig::ClassifyConfig() : TvConfigSkeleton(QStringLiteral("vemo-classifyrc"))
{
    setCurrentGroup(QStringLiteral("General"));
    addItemBool(QStringLiteral("p7mWithoutExtensionAreEmail"), mP7mWithoutExtensionAreEmail,
        defaultP7mWithoutExtensionAreEmailValue_helper());
}

ClassifyConfig::~ClassifyConfig() = default;
