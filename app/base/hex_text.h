#pragma once
// Bytes written as hex digits, two to a byte: how random bytes become the
// pairing token and the page bridge's key, texts that travel as plain ASCII.

#include <cstdint>
#include <span>
#include <string>

namespace harnwick {

// Each byte as two lower-case hex digits, high nibble first.
std::string hex_lower(std::span<const std::uint8_t> bytes);

}  // namespace harnwick
