#pragma once

#include <Vemo/tvf6_export.h>

#include <QFlags>

// What configuration objects and their groups have in common: the write flags and syncing.
class TVF6_EXPORT TvConfigBase
{
public:
    enum WriteConfigFlag {
        // The entry is written to the file on the next sync. Without it an entry lives in memory
        // only, until the configuration object is synced or destroyed.
        Persistent = 0x01,
        Normal = Persistent,
    };
    Q_DECLARE_FLAGS(WriteConfigFlags, WriteConfigFlag)

    virtual ~TvConfigBase();

    // Writes pending changes to the user's file; false (with a warning) when that failed.
    virtual bool sync() = 0;

protected:
    TvConfigBase() = default;
    TvConfigBase(const TvConfigBase &) = default;
    TvConfigBase &operator=(const TvConfigBase &) = default;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TvConfigBase::WriteConfigFlags)
