#pragma once
// A bare loopback HTTP client for the bridge's tests and load test: it sends
// exactly the bytes it is given and reads the answer as it arrives, so requests
// the bridge must survive (slow, cut short, malformed) can be sent as they are.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tests/support/patience.h"

namespace harnwick::testing {

class LoopbackClient {
public:
    // `timeout` bounds each send and receive, stretched by the tests' patience.
    explicit LoopbackClient(std::uint16_t port,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        timeout = patient(timeout);
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0) {
            return;
        }
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~LoopbackClient() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool connected() const { return m_fd >= 0; }
    // Hands the connected socket (or -1) over to the caller, who closes it.
    int release() { return std::exchange(m_fd, -1); }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    void shutdown_send() { ::shutdown(m_fd, SHUT_WR); }

    // Reads until the peer closes, the timeout passes or `enough` bytes came.
    std::string read_all(std::size_t enough = SIZE_MAX) {
        std::string out;
        char buffer[4096];
        while (out.size() < enough) {
            const auto got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            out.append(buffer, static_cast<std::size_t>(got));
        }
        return out;
    }

    // Whether the peer closed the connection (an end of stream or a reset)
    // within the client's timeout; whatever it sent first is skipped.
    bool closed_by_peer() {
        char buffer[4096];
        while (true) {
            const auto got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got == 0) {
                return true;
            }
            if (got < 0) {
                return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            }
        }
    }

    // Reads one reply with a Content-Length (the bridge always sends one).
    std::string read_reply() {
        std::string out = std::move(m_rest);
        m_rest.clear();
        char buffer[4096];
        while (true) {
            const auto end = out.find("\r\n\r\n");
            if (end != std::string::npos) {
                if (out.starts_with("HTTP/1.1 100")) {
                    out.erase(0, end + 4);
                    continue;
                }
                const std::size_t need = end + 4 + content_length(out.substr(0, end));
                if (out.size() >= need) {
                    m_rest = out.substr(need);
                    out.resize(need);
                    return out;
                }
            }
            const auto got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return out;
            }
            out.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    static std::size_t content_length(const std::string& head) {
        std::string lower;
        for (const char c : head) {
            lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
        const auto at = lower.find("\r\ncontent-length:");
        if (at == std::string::npos) {
            return 0;
        }
        return static_cast<std::size_t>(std::strtoull(lower.c_str() + at + 17, nullptr, 10));
    }

    int m_fd = -1;
    std::string m_rest;
};

// Status code and body of a whole reply text; status 0 when there is none.
struct ParsedReply {
    int status = 0;
    std::string head;
    std::string body;
};

inline ParsedReply parse_reply(std::string_view text) {
    ParsedReply reply;
    // Skip an interim "100 Continue".
    while (text.starts_with("HTTP/1.1 100")) {
        const auto end = text.find("\r\n\r\n");
        if (end == std::string_view::npos) {
            return reply;
        }
        text.remove_prefix(end + 4);
    }
    const auto end = text.find("\r\n\r\n");
    if (!text.starts_with("HTTP/1.") || text.size() < 12 || end == std::string_view::npos) {
        return reply;
    }
    reply.status = std::atoi(std::string(text.substr(9, 3)).c_str());
    reply.head = std::string(text.substr(0, end));
    reply.body = std::string(text.substr(end + 4));
    return reply;
}

// One request on its own connection: the reply, parsed.
inline ParsedReply exchange(std::uint16_t port, std::string_view request) {
    LoopbackClient client(port);
    if (!client.connected() || !client.send(request)) {
        return {};
    }
    return parse_reply(client.read_reply());
}

}  // namespace harnwick::testing
