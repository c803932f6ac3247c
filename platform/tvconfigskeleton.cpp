/*
 * Forwards both constructors unchanged to TvCoreConfigSkeleton and adds no state of its own.
 */
#include <Vemo/platform/tvconfigskeleton.h>

TvConfigSkeleton::TvConfigSkeleton(const QString &configName, QObject *parent)
    : TvCoreConfigSkeleton(configName, parent)
{ }

TvConfigSkeleton::TvConfigSkeleton(TvSharedConfigPtr config, QObject *parent)
    : TvCoreConfigSkeleton(std::move(config), parent)
{ }

TvConfigSkeleton::~TvConfigSkeleton() = default;
