#include "platform/linux/shell/single_instance.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>
#include <glib-unix.h>
#include <glib.h>

#include "app/base/log.h"

namespace harnwick::linux_shell {

namespace {

constexpr std::string_view k_magic = "HWI1";
constexpr std::size_t k_max_bytes = 1 << 20;
constexpr std::uint32_t k_max_strings = 1 << 16;
// How long a start waits for the running instance to take its hand-over,
// and how long the running instance waits for a start to send it whole.
constexpr int k_answer_ms = 10000;
constexpr unsigned k_send_seconds = 5;
constexpr char k_taken = 1;
constexpr const char* k_socket_name = "instance.sock";

std::string errno_text(std::string_view what) {
    return fmt::format("{}: {}", what, std::strerror(errno));
}

void put_u32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::optional<std::uint32_t> get_u32(std::string_view& in) {
    if (in.size() < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |=
            static_cast<std::uint32_t>(static_cast<unsigned char>(in[static_cast<std::size_t>(i)]))
            << (8 * i);
    in.remove_prefix(4);
    return value;
}

std::optional<std::string> get_string(std::string_view& in) {
    const auto size = get_u32(in);
    if (!size || *size > in.size()) return std::nullopt;
    std::string text(in.substr(0, *size));
    in.remove_prefix(*size);
    return text;
}

std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value != '/') return std::nullopt;
    return std::filesystem::path(value);
}

// The machine's name, as a file name.
std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "localhost";
    std::string text(name);
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
    return text;
}

// The folder the environment names, opened as it is (through a link too).
std::optional<OpenFolder> open_named(const std::filesystem::path& path, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    OpenFolder opened(path, fd);
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return opened;
}

// The runtime folder, when there is one: XDG's runtime folder is the user's
// own and open to nobody else (mode 0700). A folder that is not, another
// user's above all, is no runtime folder, and the start goes on as if none
// were set: another user could swap what it holds.
std::optional<OpenFolder> runtime_folder() {
    const auto path = absolute_env("XDG_RUNTIME_DIR");
    struct stat st {};
    auto opened = path ? open_named(*path, st) : std::nullopt;
    if (!opened || st.st_uid != ::getuid() || (st.st_mode & 0777) != 0700) return std::nullopt;
    return opened;
}

// A folder of this program's in `parent`, made when missing. It is opened
// without following a link, and what is checked is the folder opened, which
// is then the one used: a link or a folder another user made first would
// otherwise put the program's files where that user can change them. A
// folder on the way must be the user's and changeable by nobody else; the
// one that holds the instance files must also be closed to everyone else.
std::expected<OpenFolder, std::string> own_folder(const OpenFolder& parent, const std::string& name,
                                                  bool private_) {
    const std::filesystem::path path = parent.path() / name;
    if (::mkdirat(parent.fd(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(errno_text("create " + path.string()));
    const std::string not_private = path.string() + " is not a private folder of this user";
    const int fd =
        ::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return std::unexpected(private_ ? not_private
                                            : path.string() + " is a link or a file, not a folder");
        return std::unexpected(errno_text("open " + path.string()));
    }
    OpenFolder opened(path, fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(errno_text("inspect " + path.string()));
    if (private_) {
        if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return std::unexpected(not_private);
    } else if (st.st_uid != ::getuid()) {
        return std::unexpected(path.string() + " belongs to another user");
    } else if ((st.st_mode & 022) != 0) {
        return std::unexpected(path.string() + " can be changed by other users");
    }
    return opened;
}

int open_lock(int folder, const char* name) {
    return ::openat(folder, name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int lock(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

// A socket's address holds a little over a hundred bytes, and the folder's
// own path can be longer (a long home folder, a long machine name). So the
// socket is bound and reached through the folder as this process opened and
// checked it: /proc/self/fd/N/instance.sock is short whatever the folder's
// path, it leads to that very folder, so nothing on the way can be swapped
// between the check and the bind or the connect, and every start reaches the
// socket the same way. A short name of its own elsewhere (a hash in /tmp,
// say) could be taken first by another user, as the shared folders' names can.
bool fill_address(sockaddr_un& address, int folder) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string text = fmt::format("/proc/self/fd/{}/{}", folder, k_socket_name);
    if (text.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Sends the hand-over to the listener; true once it is sent.
bool send_hand_over(const sockaddr_un& address, const std::string& bytes, int& out_fd) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        !write_all(fd, bytes)) {
        ::close(fd);
        return false;
    }
    ::shutdown(fd, SHUT_WR);
    out_fd = fd;
    return true;
}

bool wait_taken(int fd) {
    pollfd p{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, k_answer_ms);
    } while (ready < 0 && errno == EINTR);
    char answer = 0;
    return ready > 0 && ::read(fd, &answer, 1) == 1 && answer == k_taken;
}

}  // namespace

std::string encode_hand_over(const HandOver& hand_over) {
    std::string out(k_magic);
    put_u32(out, static_cast<std::uint32_t>(hand_over.args.size()));
    for (const std::string& arg : hand_over.args) {
        put_u32(out, static_cast<std::uint32_t>(arg.size()));
        out += arg;
    }
    put_u32(out, static_cast<std::uint32_t>(hand_over.working_folder.size()));
    out += hand_over.working_folder;
    return out;
}

std::optional<HandOver> decode_hand_over(std::string_view bytes) {
    if (bytes.size() > k_max_bytes || !bytes.starts_with(k_magic)) return std::nullopt;
    bytes.remove_prefix(k_magic.size());
    const auto count = get_u32(bytes);
    if (!count || *count > k_max_strings) return std::nullopt;
    HandOver out;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto arg = get_string(bytes);
        if (!arg) return std::nullopt;
        out.args.push_back(std::move(*arg));
    }
    auto folder = get_string(bytes);
    if (!folder || !bytes.empty()) return std::nullopt;
    out.working_folder = std::move(*folder);
    return out;
}

OpenFolder::~OpenFolder() {
    if (m_fd >= 0) ::close(m_fd);
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

std::expected<OpenFolder, std::string> instance_folder(std::string_view app_id) {
    // The runtime folder is the user's alone and the place XDG means for
    // sockets. Without one, the files go under the user's own cache folder:
    // a name in the shared /tmp could be taken first by another user, as a
    // folder or a link, and so stop every start.
    if (const auto runtime = runtime_folder())
        return own_folder(*runtime, std::string(app_id), true);
    auto cache = absolute_env("XDG_CACHE_HOME");
    if (!cache) {
        auto home = absolute_env("HOME");
        // GLib falls back to the account's entry.
        if (!home && std::filesystem::path(g_get_home_dir()).is_absolute()) home = g_get_home_dir();
        if (!home) return std::unexpected(std::string("no home folder for the instance files"));
        cache = *home / ".cache";
    }
    // The cache folder is the user's to choose, a link included; the folders
    // below it are the program's.
    std::error_code ec;
    std::filesystem::create_directories(*cache, ec);
    if (ec) return std::unexpected("create " + cache->string() + ": " + ec.message());
    struct stat st {};
    const auto opened = open_named(*cache, st);
    if (!opened) return std::unexpected(errno_text("open " + cache->string()));
    const auto parent = own_folder(*opened, std::string(app_id), false);
    if (!parent) return std::unexpected(parent.error());
    // A home folder can be shared by several machines, and a socket is not:
    // each machine has its own instance.
    return own_folder(*parent, "instance-" + host_name(), true);
}

// One later start, read until it closes its side.
struct SingleInstance::Connection {
    SingleInstance* owner = nullptr;
    int fd = -1;
    unsigned watch = 0;
    unsigned timer = 0;
    std::string bytes;
};

std::expected<std::variant<SingleInstance::Primary, SingleInstance::HandedOver>, std::string>
SingleInstance::claim(const OpenFolder& folder, const HandOver& hand_over) {
    const std::filesystem::path socket_path = folder.path() / k_socket_name;
    sockaddr_un address;
    if (!fill_address(address, folder.fd()))
        return std::unexpected("no short address for the socket " + socket_path.string());
    const int start_lock = open_lock(folder.fd(), "start.lock");
    if (start_lock < 0) return std::unexpected(errno_text("open start lock"));
    const int run_lock = open_lock(folder.fd(), "run.lock");
    if (run_lock < 0) {
        auto error = errno_text("open run lock");
        ::close(start_lock);
        return std::unexpected(error);
    }
    const std::string bytes = encode_hand_over(hand_over);

    // A listener can vanish between the lock test and the connection only
    // when its process is ending; the next round then finds the run lock free.
    for (int round = 0; round < 50; ++round) {
        if (lock(start_lock, LOCK_EX) != 0) break;
        if (lock(run_lock, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(folder.fd(), k_socket_name, 0);
            // The instance keeps the folder open to take its socket away at the end.
            const int kept = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (kept < 0 || fd < 0 ||
                ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
                ::listen(fd, 16) != 0) {
                auto error = errno_text("listen on " + socket_path.string());
                if (fd >= 0) ::close(fd);
                if (kept >= 0) ::close(kept);
                ::close(run_lock);
                ::close(start_lock);
                return std::unexpected(error);
            }
            ::close(start_lock);  // lets the next start in, which now finds a listener
            return Primary{std::unique_ptr<SingleInstance>(new SingleInstance(run_lock, fd, kept))};
        }
        int peer = -1;
        const bool sent = send_hand_over(address, bytes, peer);
        lock(start_lock, LOCK_UN);
        if (sent) {
            // The hand-over is in the socket; a running instance that is busy
            // starting still reads it when its loop turns. This start is
            // done either way.
            if (!wait_taken(peer))
                log_line("single instance", "the running instance has not answered yet");
            ::close(peer);
            ::close(run_lock);
            ::close(start_lock);
            return HandedOver{};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(run_lock);
    ::close(start_lock);
    return std::unexpected("no running instance answers and none can be started");
}

SingleInstance::SingleInstance(int run_lock, int socket, int folder)
    : m_run_lock(run_lock), m_socket(socket), m_folder(folder) {}

SingleInstance::~SingleInstance() {
    for (auto& connection : m_connections) {
        if (connection->watch) g_source_remove(connection->watch);
        if (connection->timer) g_source_remove(connection->timer);
        ::close(connection->fd);
    }
    if (m_watch) g_source_remove(m_watch);
    ::unlinkat(m_folder, k_socket_name, 0);
    ::close(m_folder);
    ::close(m_socket);
    ::close(m_run_lock);
}

void SingleInstance::listen(Receiver receiver) {
    m_receiver = std::move(receiver);
    if (!m_watch)
        m_watch = g_unix_fd_add(
            m_socket, G_IO_IN,
            [](int fd, GIOCondition condition, gpointer self) -> gboolean {
                return on_accept(fd, condition, self);
            },
            this);
}

int SingleInstance::on_accept(int, unsigned, void* data) {
    auto* self = static_cast<SingleInstance*>(data);
    for (;;) {
        const int fd = ::accept4(self->m_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        ucred peer{};
        socklen_t size = sizeof(peer);
        // The folder is the user's own, but a socket says who is on the other end.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->owner = self;
        connection->fd = fd;
        connection->watch = g_unix_fd_add(
            fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
            [](int ready, GIOCondition condition, gpointer connection_data) -> gboolean {
                return on_readable(ready, condition, connection_data);
            },
            connection.get());
        connection->timer =
            g_timeout_add_seconds(k_send_seconds, &SingleInstance::on_timeout, connection.get());
        self->m_connections.push_back(std::move(connection));
    }
    return G_SOURCE_CONTINUE;
}

int SingleInstance::on_readable(int fd, unsigned, void* data) {
    auto* connection = static_cast<Connection*>(data);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            connection->bytes.append(buffer, static_cast<std::size_t>(n));
            if (connection->bytes.size() > k_max_bytes) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
        // End of the sender's half (or an error): the hand-over is whole or never will be.
        auto hand_over = decode_hand_over(connection->bytes);
        SingleInstance* owner = connection->owner;
        connection->watch = 0;
        if (hand_over) {
            (void)::send(fd, &k_taken, 1, MSG_NOSIGNAL);
            owner->finish(connection);
            if (owner->m_receiver) owner->m_receiver(std::move(*hand_over));
        } else {
            owner->finish(connection);
        }
        return G_SOURCE_REMOVE;
    }
    connection->watch = 0;
    connection->owner->finish(connection);
    return G_SOURCE_REMOVE;
}

int SingleInstance::on_timeout(void* data) {
    auto* connection = static_cast<Connection*>(data);
    connection->timer = 0;
    connection->owner->finish(connection);
    return G_SOURCE_REMOVE;
}

void SingleInstance::finish(Connection* connection) {
    if (connection->watch) g_source_remove(connection->watch);
    if (connection->timer) g_source_remove(connection->timer);
    ::close(connection->fd);
    std::erase_if(m_connections, [&](const auto& c) { return c.get() == connection; });
}

}  // namespace harnwick::linux_shell
