#pragma once
// Installing on Linux: the bundle is the new executable, put in place of the
// running one in one step (a temporary file beside it, written, flushed,
// made executable, then renamed over it), so the program on disk is always
// either the old one whole or the new one whole.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace harnwick {

// The manifest's name for this system.
inline constexpr std::string_view k_update_platform = "linux-x86_64";

// The file the running program was started from (/proc/self/exe's target).
std::expected<std::filesystem::path, std::string> running_executable();

// Replaces `target` with `bytes`, keeping its permission bits and adding the
// owner's execute bit. On any failure `target` is untouched, the temporary
// file is gone and the error says what failed.
std::expected<void, std::string> replace_executable(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes);

}  // namespace harnwick
