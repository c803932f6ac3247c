#pragma once

#include <cstdint>

namespace Vemo::DNAttributes {

// Raised by every setOrder(), for texts kept in the order they were written with.
std::uint32_t orderStamp();

} // namespace Vemo::DNAttributes
