#pragma once
// The pairing token: the code the user pastes into the browser extension so that
// the bridge knows the extension's reports come from this user. It is made once
// per store and kept in it.

#include <cstddef>
#include <expected>
#include <string>

#include "app/platform.h"

namespace harnwick {

class Store;

// A stored token of any other length is replaced at the next start.
inline constexpr std::size_t k_pair_token_length = 32;

// 16 bytes of the OS's random source as 32 lower-case hex digits.
std::expected<std::string, PlatformError> new_token(Platform& platform);

// The setup step: the stored "pair_token", or a new one stored in its place
// when there is none or it is not 32 bytes long. A store or random-source
// failure is returned as text and fails setup.
std::expected<std::string, std::string> ensure_pair_token(Store& store, Platform& platform);

}  // namespace harnwick
