#pragma once
// Mounts that only one thread of the test sees: a small tmpfs, for the faults
// a real file system gives (a disk that fills up, a mount that turns
// read-only), or a file bound over a system file (another /etc/localtime).
//
// The mounts live in a mount namespace of the thread's own and go with it,
// so a test that stops halfway leaves nothing mounted behind. They need the
// right to make a mount namespace (root, or CAP_SYS_ADMIN); without it the
// test is told why and skips.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace harnwick::testing {

class PrivateTmpfs {
public:
    explicit PrivateTmpfs(std::filesystem::path where) : m_where(std::move(where)) {}

    const std::filesystem::path& path() const { return m_where; }
    std::filesystem::path operator/(std::string_view name) const { return m_where / name; }

    // Mounts the file system again, read-only or writable; the system's
    // error text when it refuses (a file still open for writing, say).
    std::optional<std::string> remount(bool read_only) const;

    // Writes `name` until the file system has no room left; how many bytes
    // went in. Removing the file gives the room back.
    std::size_t fill_up(std::string_view name) const;

private:
    std::filesystem::path m_where;
};

// Runs `body` on a thread of its own, in a mount namespace of that thread's
// own whose mounts never reach the system's. Gives why it could not make one,
// or none once `body` has run.
std::optional<std::string> on_private_mounts(const std::function<void()>& body);

// Binds the file `source` over `target` in the calling thread's mount
// namespace (a symbolic link at `target` is followed: the file it names is
// covered). Binding again covers the last one. Gives the system's error text
// when it refuses.
std::optional<std::string> bind_file(const std::filesystem::path& source,
                                     const std::filesystem::path& target);

// Runs `body` on a thread of its own, with a tmpfs of `size_bytes` mounted at
// `where` (an existing folder) for that thread alone. Gives why it could not
// mount, or none once `body` has run.
std::optional<std::string> on_private_tmpfs(const std::filesystem::path& where,
                                            std::size_t size_bytes,
                                            const std::function<void(const PrivateTmpfs&)>& body);

}  // namespace harnwick::testing
