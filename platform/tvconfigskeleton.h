/*
 * Declares a thin subclass of TvCoreConfigSkeleton whose two constructors mirror the base's: by
 * configuration name or by shared configuration.
 */
#pragma once

#include <Vemo/platform/tvcoreconfigskeleton.h>
#include <Vemo/tvf6_export.h>

// The skeleton that generated configuration classes derive from.
class TVF6_EXPORT TvConfigSkeleton : public TvCoreConfigSkeleton
{
    Q_OBJECT
public:
    explicit TvConfigSkeleton(const QString &configName = QString(), QObject *parent = nullptr);
    explicit TvConfigSkeleton(TvSharedConfigPtr config, QObject *parent = nullptr);
    ~TvConfigSkeleton() override;
};
