#pragma once
// Cryptographic random bytes for the pairing token.

#include <windows.h>

#include <cstdint>
#include <expected>
#include <span>

#include "app/platform.h"

namespace harnwick {

// ProcessPrng's shape (bcryptprimitives.dll, Windows 10 and later).
using ProcessPrngFn = BOOL(WINAPI*)(PBYTE data, SIZE_T size);

// ProcessPrng from the system's bcryptprimitives.dll, or null where it is absent.
ProcessPrngFn find_process_prng();

// Fills `out` from `prng`, or from BCryptGenRandom with the system-preferred
// generator when `prng` is null.
std::expected<void, PlatformError> random_bytes_with(ProcessPrngFn prng,
                                                     std::span<std::uint8_t> out);

// Fills `out` from the best source this system has.
std::expected<void, PlatformError> random_bytes(std::span<std::uint8_t> out);

}  // namespace harnwick
