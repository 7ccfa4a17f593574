#pragma once
// One running instance per user, without a session bus. A private folder
// ($XDG_RUNTIME_DIR/<id>, else <cache>/<id>/instance-<host>, the cache being
// $XDG_CACHE_HOME or ~/.cache) holds two lock files and a UNIX socket.
// Starts are serialised by the start lock; the instance that gets the run
// lock (kept for its whole life) listens on the socket before it lets the
// next start in, so a later start that finds the run lock taken always finds
// a listener, and a lock whose holder died is free again.
// A second start sends its arguments and working folder and waits for the
// running instance to take them.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace harnwick::linux_shell {

struct HandOver {
    std::vector<std::string> args;  // without the program path
    std::string working_folder;
    bool operator==(const HandOver&) const = default;
};

// The hand-over's bytes on the socket, and back; none for bytes that are not
// one whole hand-over within the size limit.
std::string encode_hand_over(const HandOver& hand_over);
std::optional<HandOver> decode_hand_over(std::string_view bytes);

// A folder, opened. What is in it is reached through `fd()`, the folder as
// it was checked, never through `path()` again: the path only names it in
// messages, and it may be longer than a socket's address can hold.
class OpenFolder {
public:
    OpenFolder(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    ~OpenFolder();
    OpenFolder(OpenFolder&& other) noexcept
        : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)) {}
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    int fd() const { return m_fd; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

// The folder of the locks and the socket, in a place only the user can make
// names in; created private to the user, and refused when it exists but is
// not (another user's, a link, or open to others), or when a folder of the
// program's on the way there is another user's, a link, or open to others.
std::expected<OpenFolder, std::string> instance_folder(std::string_view app_id);

class SingleInstance {
public:
    using Receiver = std::function<void(HandOver hand_over)>;

    // The first instance; it hears later starts once `listen` attached it to
    // the main loop.
    struct Primary {
        std::unique_ptr<SingleInstance> instance;
    };
    // Another instance runs and has taken `hand_over`; this process exits.
    struct HandedOver {};

    static std::expected<std::variant<Primary, HandedOver>, std::string> claim(
        const OpenFolder& folder, const HandOver& hand_over);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Serves later starts on the default main context; `receiver` runs there.
    void listen(Receiver receiver);

private:
    struct Connection;
    SingleInstance(int run_lock, int socket, int folder);
    static int on_accept(int fd, unsigned condition, void* self);
    static int on_readable(int fd, unsigned condition, void* connection);
    static int on_timeout(void* connection);
    void finish(Connection* connection);

    int m_run_lock = -1;
    int m_socket = -1;
    int m_folder = -1;
    unsigned m_watch = 0;
    Receiver m_receiver;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

}  // namespace harnwick::linux_shell
