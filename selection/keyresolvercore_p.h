#pragma once

#include <Vemo/vemo_export.h>

namespace Vemo {

class KeyResolverCore;

namespace Tests {

// How many key cache look-ups a resolver has made so far, for tests and benchmarks.
class VEMO_EXPORT KeyResolverCoreLookups
{
public:
    static int count(const KeyResolverCore &core);
};

} // namespace Tests
} // namespace Vemo
