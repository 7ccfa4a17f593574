/*
 * Makes and keeps the pairing token: ensure_pair_token returns the stored setting when its length
 * is right, and otherwise draws a new token through new_token, stores it and returns it; each
 * failing step comes back as text naming that step.
 */
#include "app/bridge/pairing_token.h"

#include <array>
#include <cstdint>

#include "app/base/hex_text.h"
#include "app/store/store.h"

namespace harnwick {

namespace {

constexpr std::string_view k_setting_key = "pair_token";

}  // namespace

std::expected<std::string, PlatformError> new_token(Platform& platform) {
    // Two hex digits per byte: 16 bytes become the 32 characters of k_pair_token_length.
    std::array<std::uint8_t, k_pair_token_length / 2> bytes{};
    if (auto filled = platform.random_bytes(bytes); !filled) {
        return std::unexpected(filled.error());
    }
    return hex_lower(bytes);
}

std::expected<std::string, std::string> ensure_pair_token(Store& store, Platform& platform) {
    auto stored = get_setting(store, k_setting_key);
    if (!stored) {
        return std::unexpected("read pairing token: " + stored.error().text());
    }
    // Only the length is judged: a token the user already pasted keeps working
    // whatever its characters.
    if (*stored && (*stored)->size() == k_pair_token_length) {
        return std::move(**stored);
    }
    auto token = new_token(platform);
    if (!token) {
        return std::unexpected("make pairing token: " + token.error().message);
    }
    // The new token is returned only after it is stored, so a token is never handed out unsaved.
    if (auto written = set_setting(store, k_setting_key, *token); !written) {
        return std::unexpected("store pairing token: " + written.error().text());
    }
    return std::move(*token);
}

}  // namespace harnwick
