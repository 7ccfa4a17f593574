#pragma once
// What the bridge's listening socket asks of the system beyond what Asio says
// for every system. One implementation per system, chosen in the build
// (platform/linux/core/bridge/linux_listen_socket.cpp).

#include <chrono>

#include <boost/asio/ip/tcp.hpp>

namespace harnwick {

// Asks the system to hand a connection over only once its first bytes are in
// (or after `wait` without any), so that clients that connect and say nothing
// do not take places from those that speak. Where the system cannot, nothing
// changes and the server's cap on connections alone stands.
void defer_accept(boost::asio::ip::tcp::acceptor& acceptor, std::chrono::seconds wait);

}  // namespace harnwick
