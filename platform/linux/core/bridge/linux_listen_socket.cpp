#include "app/bridge/listen_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace harnwick {

void defer_accept(boost::asio::ip::tcp::acceptor& acceptor, std::chrono::seconds wait) {
    const int secs = static_cast<int>(wait.count());
    static_cast<void>(::setsockopt(acceptor.native_handle(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &secs,
                                   sizeof secs));
}

}  // namespace harnwick
