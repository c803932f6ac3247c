#pragma once

#include <cstdint>

namespace Vemo::DNAttributes {

// Raised by every setOrder(), for texts kept in the order they were written with.
std::uint32_t orderStamp();

// Called after every setOrder() (one listener for the process: the key list models, which
// announce their changed texts).
void setOrderListener(void (*listener)());

} // namespace Vemo::DNAttributes
