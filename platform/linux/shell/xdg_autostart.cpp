/*
 * Builds and manages the XDG autostart desktop entry for one program. desktop_entry_text assembles
 * the file from the entry's fields. Its Exec value comes from quoting each argument as the desktop
 * entry rules require and then escaping the whole line as a key file string. enable writes the
 * text to a temporary sibling file and renames it over the entry, and disable deletes the entry.
 * is_enabled reads the file back with GLib's key file parser and applies the same skip rules a
 * session does.
 */
#include "platform/linux/shell/xdg_autostart.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <glib.h>

namespace harnwick::linux_shell {

namespace {

// Characters that make the desktop entry rules ask for a quoted argument.
constexpr std::string_view k_reserved = " \t\n\"'\\><~|&;$*?#()`";

// Doubles each % first, then returns the text bare unless it is empty or holds a reserved
// character. Otherwise it wraps the text in double quotes and backslashes the four characters that
// stay special inside them. For example, My App becomes "My App", 50% becomes 50%%, and an empty
// argument becomes "".
std::string quote_argument(std::string_view arg) {
    std::string out;
    for (const char c : arg) {
        if (c == '%') {
            out += "%%";  // a lone % would be a field code
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.find_first_of(k_reserved) == std::string::npos) return out;
    std::string quoted = "\"";
    for (const char c : out) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// A key file's string escapes, applied over the quoting above.
std::string key_file_string(std::string_view value) {
    // Backslashes added by quote_argument are doubled again here. The argument a\b is quoted to
    // "a\\b" and then written as "a\\\\b", so the key file reader and then the Exec parser each
    // remove one level.
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            // Only a space at the very start of the value becomes \s; spaces elsewhere are written
            // unchanged.
            case ' ': out += i == 0 ? "\\s" : " "; break;
            default: out += c;
        }
    }
    return out;
}

// Reads errno, so it must run right after the failing call, before anything else can change errno.
std::string errno_text(std::string_view what, const std::filesystem::path& path) {
    return fmt::format("{} {}: {}", what, path.string(), std::strerror(errno));
}

}  // namespace

std::filesystem::path autostart_folder() {
    // g_get_user_config_dir honours $XDG_CONFIG_HOME and falls back to ~/.config.
    return std::filesystem::path(g_get_user_config_dir()) / "autostart";
}

std::string desktop_exec_value(const std::filesystem::path& executable,
                               const std::vector<std::string>& args) {
    std::string exec = quote_argument(executable.string());
    for (const std::string& arg : args) {
        exec += ' ';
        exec += quote_argument(arg);
    }
    return key_file_string(exec);
}

std::string desktop_entry_text(const AutostartEntry& entry) {
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name={}\n"
        "Comment={}\n"
        "Exec={}\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n",
        key_file_string(entry.name), key_file_string(entry.comment),
        desktop_exec_value(entry.executable, entry.args));
}

XdgAutostart::XdgAutostart(AutostartEntry entry, std::string file_name)
    : m_entry(std::move(entry)), m_file_name(std::move(file_name)) {}

std::filesystem::path XdgAutostart::entry_path() const { return autostart_folder() / m_file_name; }

// create_directories succeeds when the folder already exists. The fsync before the rename puts the
// data on disk before the entry's name points at it. The rename then replaces any old entry in one
// step.
std::expected<void, std::string> XdgAutostart::enable() const {
    const std::filesystem::path path = entry_path();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        return std::unexpected(fmt::format("create {}: {}", path.parent_path().string(),
                                           ec.message()));
    const std::string text = desktop_entry_text(m_entry);
    const std::filesystem::path temp = path.string() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(errno_text("create", temp));
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // A write interrupted by a signal is retried, and a short write resumes from the first
        // unwritten byte.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            auto error = errno_text("write", temp);
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected(error);
        }
        written += static_cast<std::size_t>(n);
    }
    // The temporary file is unlinked on every failure after it was created, so no stray .tmp file
    // is left behind.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        auto error = errno_text("write", temp);
        ::unlink(temp.c_str());
        return std::unexpected(error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        auto error = errno_text("replace", path);
        ::unlink(temp.c_str());
        return std::unexpected(error);
    }
    return {};
}

std::expected<void, std::string> XdgAutostart::disable() const {
    const std::filesystem::path path = entry_path();
    // ENOENT counts as success, so disabling an entry twice is not an error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(errno_text("remove", path));
    return {};
}

// Returns true only when the file loads, has a Desktop Entry group, has Hidden not set to true,
// and has X-GNOME-Autostart-enabled not explicitly false. A missing Hidden key reads as false.
std::expected<bool, std::string> XdgAutostart::is_enabled() const {
    const std::filesystem::path path = entry_path();
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    bool enabled = false;
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &error)) {
        // A session skips an entry that is hidden or turned off.
        const char* group = G_KEY_FILE_DESKTOP_GROUP;
        const bool hidden =
            g_key_file_get_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
        GError* missing = nullptr;
        const bool gnome_on =
            g_key_file_get_boolean(file, group, "X-GNOME-Autostart-enabled", &missing);
        // A missing key also leaves gnome_on false, so the error is what tells an absent key
        // (enabled) from false (disabled).
        const bool gnome_off = missing == nullptr && !gnome_on;
        if (missing) g_error_free(missing);
        enabled = g_key_file_has_group(file, group) && !hidden && !gnome_off;
    } else {
        const bool absent = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
        std::string text = error->message;
        g_error_free(error);
        g_key_file_free(file);
        // An entry that cannot be read is one the session cannot start either.
        if (absent || std::filesystem::exists(path)) return false;
        return std::unexpected(text);
    }
    g_key_file_free(file);
    return enabled;
}

}  // namespace harnwick::linux_shell
