#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/platform/tvconfigskeleton.h>

namespace Vemo {

// The settings of file classification, group "General" of "vemo-classifyrc". Every user builds
// its own object; the value is read when it is built.
class VEMO_EXPORT ClassifyConfig : public TvConfigSkeleton
{
public:
    ClassifyConfig();
    ~ClassifyConfig() override;

    // Whether a file named like "*.p7m" without a further extension is a mail file.
    bool p7mWithoutExtensionAreEmail() const { return mP7mWithoutExtensionAreEmail; }
    static bool defaultP7mWithoutExtensionAreEmailValue_helper() { return true; }

private:
    bool mP7mWithoutExtensionAreEmail = true;
};

} // namespace Vemo
