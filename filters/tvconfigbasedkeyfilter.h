#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/filters/defaultkeyfilter.h>

class TvConfigGroup;

namespace Vemo {

// A key filter read from one "Key Filter #N" group of "libvemorarc". The group is read once, by
// the constructor; afterwards the filter behaves like any other DefaultKeyFilter.
class VEMO_EXPORT TvConfigBasedKeyFilter : public DefaultKeyFilter
{
public:
    explicit TvConfigBasedKeyFilter(const TvConfigGroup &group);
    ~TvConfigBasedKeyFilter() override;
};

} // namespace Vemo
