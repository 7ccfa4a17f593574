/*
 * Gives tests mounts that only they see. on_private_mounts runs a body on a fresh thread in its
 * own mount namespace, and on_private_tmpfs builds on it to mount a size-limited tmpfs there.
 * PrivateTmpfs then lets the body remount that tmpfs read-only or writable, or fill it until
 * writes fail. Each helper returns an error text when the system refuses, or none.
 */
#include "tests/support/private_mount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace harnwick::testing {

namespace {

std::string system_error_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::optional<std::string> PrivateTmpfs::remount(bool read_only) const {
    // MS_REMOUNT changes the flags of the existing mount; with read_only false, MS_RDONLY is left
    // out, which makes the tmpfs writable again.
    const unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
    if (::mount(nullptr, m_where.c_str(), nullptr, flags, nullptr) != 0)
        return system_error_text("remount");
    return std::nullopt;
}

std::size_t PrivateTmpfs::fill_up(std::string_view name) const {
    const std::string file = (m_where / name).string();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A file that cannot be opened counts as nothing written.
    if (fd < 0) return 0;
    const std::vector<char> block(4096, 'x');
    std::size_t written = 0;
    // Whole blocks first, then byte by byte into what is left of the last one.
    for (std::size_t chunk : {block.size(), std::size_t{1}}) {
        for (;;) {
            // A pass ends at the first failed or zero-length write, as when the tmpfs has no room.
            // The returned total counts every byte that write accepted across both passes.
            const ssize_t n = ::write(fd, block.data(), chunk);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return written;
}

std::optional<std::string> on_private_mounts(const std::function<void()>& body) {
    std::optional<std::string> refused;
    // A new thread that is joined before returning, so the namespace change never touches the
    // caller's thread, and the lambda's references to refused and body stay valid throughout.
    std::thread([&] {
        // A mount namespace for this thread alone: the mounts made here are
        // seen by nobody else and are gone when the thread ends.
        if (::unshare(CLONE_NEWNS) != 0) {
            refused = system_error_text("cannot make a mount namespace");
            return;
        }
        // Mounts made here must not travel back into the system's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            refused = system_error_text("cannot make the mounts private");
            return;
        }
        // The body runs on the new thread, inside the private namespace.
        body();
    }).join();
    return refused;
}

std::optional<std::string> bind_file(const std::filesystem::path& source,
                                     const std::filesystem::path& target) {
    // Lays source over target, which must already exist. It changes only the calling thread's
    // namespace, so calling it inside on_private_mounts keeps it out of sight.
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return system_error_text("cannot bind a file");
    return std::nullopt;
}

std::optional<std::string> on_private_tmpfs(const std::filesystem::path& where,
                                            std::size_t size_bytes,
                                            const std::function<void(const PrivateTmpfs&)>& body) {
    std::optional<std::string> refused;
    const auto no_namespace = on_private_mounts([&] {
        const std::string options = "size=" + std::to_string(size_bytes) + ",mode=0755";
        // The size option caps the tmpfs at size_bytes, which is where fill_up stops. MS_NOSUID
        // and MS_NODEV keep set-id bits and device files from taking effect.
        if (::mount("harnwick-test", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.c_str()) != 0) {
            refused = system_error_text("cannot mount a tmpfs");
            return;
        }
        // The tmpfs goes away with the namespace when the thread ends, so the PrivateTmpfs is only
        // good inside body.
        body(PrivateTmpfs(where));
    });
    // A namespace refusal comes first. At most one of the two is set, since the tmpfs is mounted
    // only after the namespace was made.
    return no_namespace ? no_namespace : refused;
}

}  // namespace harnwick::testing
