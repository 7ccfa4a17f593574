/*
 * Turns bytes into lower-case hex, two characters to a byte.
 */
#include "app/base/hex_text.h"

#include <string_view>

namespace harnwick {

std::string hex_lower(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view k_digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // The high nibble comes first, so the byte 0xA5 gives "a5".
        hex.push_back(k_digits[byte >> 4]);
        hex.push_back(k_digits[byte & 0x0f]);
    }
    return hex;
}

}  // namespace harnwick
