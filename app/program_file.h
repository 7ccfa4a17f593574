#pragma once
// The running program's own file, as the updater needs it: the name of this
// system in the release manifest, where the file is, and putting a new one in
// its place in one step, so that the program on disk is always either the old
// one whole or the new one whole. One implementation per system, chosen in the
// build (platform/linux/core/linux_program_file.cpp).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace harnwick {

// The manifest's name for this system ("linux-x86_64").
extern const std::string_view k_update_platform;

// The file the running program was started from, looked up once per process:
// once an update has replaced it, the system names the old file as deleted.
std::expected<std::filesystem::path, std::string> running_executable();

// Replaces `target` with `bytes`, keeping its permission bits and adding the
// owner's execute bit. On any failure `target` is untouched, the temporary
// file is gone and the error says what failed.
std::expected<void, std::string> replace_executable(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes);

}  // namespace harnwick
