#include "app/store/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

// Folders are made with mode 0700 and files with 0600, so that the umask can
// only take rights away and nothing is ever open to others, not even for the
// moment between making and narrowing.

namespace harnwick {

namespace {

constexpr mode_t k_others_bits = S_IRWXG | S_IRWXO;

std::unexpected<std::string> failed(const char* what, const std::filesystem::path& path,
                                    int error) {
    return std::unexpected(std::string("cannot ") + what + " " + path.string() + ": " +
                           std::generic_category().message(error));
}

// Takes the group's and others' bits from a folder or file of this user's,
// through a link as SQLite follows one; the owner's bits and the special bits
// stay as they are.
std::expected<void, std::string> narrow(const std::filesystem::path& path, const struct stat& st) {
    if (st.st_uid != ::geteuid() || (st.st_mode & k_others_bits) == 0) return {};
    if (::chmod(path.c_str(), st.st_mode & 07777 & ~k_others_bits) != 0)
        return failed("keep to its owner", path, errno);
    return {};
}

std::expected<void, std::string> make_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) return {};
    int error = errno;
    if (error == ENOENT && folder.has_relative_path() && folder.parent_path() != folder) {
        if (auto parent = make_folder(folder.parent_path()); !parent) return parent;
        if (::mkdir(folder.c_str(), 0700) == 0) return {};
        error = errno;
    }
    if (error == EEXIST) return {};
    return failed("create", folder, error);
}

}  // namespace

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
    if (auto made = make_folder(folder); !made) return made;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return failed("inspect", folder, errno);
    if (!S_ISDIR(st.st_mode)) return failed("create", folder, ENOTDIR);
    return narrow(folder, st);
}

std::expected<void, std::string> make_private_file(const std::filesystem::path& file) {
    // Only a file made here, never one reached through a link (O_EXCL).
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno != EEXIST) return failed("create", file, errno);
    return keep_file_private(file);
}

std::expected<void, std::string> keep_file_private(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return failed("inspect", file, errno);
    }
    return narrow(file, st);
}

}  // namespace harnwick
