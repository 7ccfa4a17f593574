#pragma once
// Standard Base64 (RFC 4648, with padding).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harnwick {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// None for anything but canonical padded Base64.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace harnwick
