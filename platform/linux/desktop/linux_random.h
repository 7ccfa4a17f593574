#pragma once
// Cryptographic random bytes from the kernel: the pairing token, the page
// bridge's key.

#include <cstdint>
#include <expected>
#include <span>

#include "app/platform.h"

namespace harnwick {

// Fills `out` with getrandom (which waits, once after boot, until the kernel's
// pool is ready); an interrupted or short read is continued.
std::expected<void, PlatformError> random_bytes(std::span<std::uint8_t> out);

}  // namespace harnwick
