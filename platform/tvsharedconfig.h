#pragma once

#include <Vemo/platform/tvconfig.h>
#include <Vemo/tvf6_export.h>

#include <memory>

class TvSharedConfig;
using TvSharedConfigPtr = std::shared_ptr<TvSharedConfig>;

// One configuration object per file while anyone holds it. Group handles hold it too; when the
// last holder lets go, pending changes are written.
class TVF6_EXPORT TvSharedConfig : public TvConfig, public std::enable_shared_from_this<TvSharedConfig>
{
public:
    using Ptr = TvSharedConfigPtr;

    static Ptr openConfig(const QString &fileName = QString(), OpenFlags flags = FullConfig,
        QStandardPaths::StandardLocation location = QStandardPaths::GenericConfigLocation);
    // The application's state file (window sizes, view layouts): the application name followed by
    // "staterc" for an empty name, in $XDG_STATE_HOME (default ~/.local/state). In QStandardPaths'
    // test mode it lives in the folder "state" below the test configuration folder.
    static Ptr openStateConfig(const QString &fileName = QString());

    ~TvSharedConfig() override;

protected:
    std::shared_ptr<TvConfig> sharedSelf() const override;

private:
    explicit TvSharedConfig(Private *d);
};
