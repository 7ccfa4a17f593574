#pragma once
// The XDG autostart entry that starts the program at login:
// $XDG_CONFIG_HOME/autostart/harnwick.desktop (~/.config when unset), whose
// Exec line is the executable's absolute path and the launch arguments,
// quoted as desktop entries require. An entry with Hidden=true (or GNOME's
// X-GNOME-Autostart-enabled=false) is present but disabled.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace harnwick::linux_shell {

struct AutostartEntry {
    std::string name;                  // Name=
    std::string comment;               // Comment=
    std::filesystem::path executable;  // absolute
    std::vector<std::string> args;
};

// The folder the desktop reads autostart entries from.
std::filesystem::path autostart_folder();

// The Exec value: each part quoted where the desktop entry rules need it,
// then escaped as a key file's string value.
std::string desktop_exec_value(const std::filesystem::path& executable,
                               const std::vector<std::string>& args);

// The entry's whole text.
std::string desktop_entry_text(const AutostartEntry& entry);

class XdgAutostart {
public:
    XdgAutostart(AutostartEntry entry, std::string file_name);

    std::filesystem::path entry_path() const;
    // Writes the entry whole (a reader never sees half of it).
    std::expected<void, std::string> enable() const;
    // Removes the entry; no entry is not an error.
    std::expected<void, std::string> disable() const;
    std::expected<bool, std::string> is_enabled() const;

private:
    AutostartEntry m_entry;
    std::string m_file_name;
};

}  // namespace harnwick::linux_shell
