#pragma once
// The data folder and the database files hold the user's whole history and the
// bridge's pairing token, so they are the user's alone: the folder is made open
// to its owner only and a database file is created readable and writable by
// its owner only, never made wider first. A folder or file of this user's that
// is already there and lets others in loses the group's and others' rights and
// keeps the owner's exactly (a file the user made read-only stays read-only).
// What belongs to another user is left as it is. One implementation per
// system, chosen in the build (platform/linux/core/linux_private_files.cpp).

#include <expected>
#include <filesystem>
#include <string>

namespace harnwick {

// Makes `folder`, and any missing folders above it, open to their owner only;
// narrows `folder` when it is already there.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder);

// Creates `file` empty and open to its owner only when there is none;
// narrows it when it is there.
std::expected<void, std::string> make_private_file(const std::filesystem::path& file);

// Narrows `file` when it is there; a missing file is not made.
std::expected<void, std::string> keep_file_private(const std::filesystem::path& file);

}  // namespace harnwick
