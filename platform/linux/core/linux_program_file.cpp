#include "app/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

// On Linux /proc/self/exe names the program's file, and the new file is
// written beside it (a temporary file, written, flushed, made executable, then
// renamed over it).

namespace harnwick {

const std::string_view k_update_platform = "linux-x86_64";

namespace {

std::string system_text(int error) { return std::generic_category().message(error); }

// Closes on every path out; close errors after a successful fsync do not
// matter to the data.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::expected<std::filesystem::path, std::string> running_executable() {
    static const auto path = []() -> std::expected<std::filesystem::path, std::string> {
        std::error_code ec;
        auto target = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return std::unexpected("The program's own file cannot be found: " + ec.message());
        return target;
    }();
    return path;
}

std::expected<void, std::string> replace_executable(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes) {
    struct stat old_file {};
    if (::stat(target.c_str(), &old_file) != 0) {
        return std::unexpected("cannot read " + target.string() + ": " + system_text(errno));
    }
    if (!S_ISREG(old_file.st_mode)) {
        return std::unexpected(target.string() + " is not a file");
    }

    // Beside the target, so the rename stays on one file system and is atomic.
    const std::filesystem::path folder = target.parent_path();
    std::string pattern = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    Fd fd(::mkstemp(name.data()));
    if (fd.get() < 0) {
        return std::unexpected("cannot write beside " + target.string() + ": " +
                               system_text(errno));
    }
    const std::string temporary(name.data());
    const auto fail = [&](std::string_view step) {
        const std::string text = std::string(step) + " " + temporary + ": " + system_text(errno);
        ::unlink(temporary.c_str());
        return std::unexpected(text);
    };

    if (!write_all(fd.get(), bytes)) return fail("cannot write");
    if (::fsync(fd.get()) != 0) return fail("cannot flush");
    const mode_t mode = (old_file.st_mode & 0777) | S_IXUSR;
    if (::fchmod(fd.get(), mode) != 0) return fail("cannot make executable");
    if (::close(fd.release()) != 0) return fail("cannot close");
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string text =
            "cannot put the new file in place of " + target.string() + ": " + system_text(errno);
        ::unlink(temporary.c_str());
        return std::unexpected(text);
    }
    // The rename itself reaches the disk with the folder; the new program is
    // in place either way, so a failing folder flush changes nothing now.
    const Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) (void)::fsync(dir.get());
    return {};
}

}  // namespace harnwick
