// page_harness: the real core behind the pages, for tests in a real browser.
// Serves the embedded pages on one loopback port and the control routes
// (harness_routes.h) on another, prints {"pages":P,"control":C} as its first
// line, and runs until it is told to stop (SIGTERM, SIGINT) or its standard
// input closes, so that it never outlives the test that started it.
#if defined(__GNUC__) && !defined(__clang__)
// Asio's handler queues use a fence GCC cannot instrument for TSan.
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include <csignal>
#include <cstdio>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "app/pages/embedded_page_store.h"
#include "tests/pages/harness/harness_http.h"
#include "tests/pages/harness/harness_routes.h"
#include "tests/pages/harness/harness_world.h"

namespace {

using namespace harnwick;
namespace asio = boost::asio;

void watch_stdin(asio::posix::stream_descriptor& input, asio::io_context& io,
                 std::shared_ptr<char[]> buffer) {
    input.async_read_some(asio::buffer(buffer.get(), 256),
                          [&input, &io, buffer](boost::system::error_code error, std::size_t) {
                              if (error) {
                                  io.stop();
                                  return;
                              }
                              watch_stdin(input, io, buffer);
                          });
}

}  // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    auto world = harness::HarnessWorld::create();
    if (!world) {
        std::fprintf(stderr, "page_harness: %s\n", world.error().c_str());
        return 1;
    }
    const std::shared_ptr<const EmbeddedPageStore> pages = built_in_pages();

    asio::io_context io{1};
    auto page_server = harness::LoopbackServer::bind(
        io, 0, [pages](const harness::HttpRequest& request, harness::Respond respond) {
            harness::serve_page(*pages, request, respond);
        });
    auto control_server = harness::LoopbackServer::bind(
        io, 0, [&w = **world](const harness::HttpRequest& request, harness::Respond respond) {
            harness::serve_control(w, request, respond);
        });
    if (!page_server || !control_server) {
        std::fprintf(stderr, "page_harness: cannot listen: %s\n",
                     (!page_server ? page_server.error() : control_server.error()).c_str());
        return 1;
    }

    asio::signal_set signals(io, SIGTERM, SIGINT);
    signals.async_wait([&io](boost::system::error_code, int) { io.stop(); });
    // Only a pipe tells of its writer's end; any other input is not watched.
    asio::posix::stream_descriptor input(io);
    struct stat in_stat {};
    if (::fstat(STDIN_FILENO, &in_stat) == 0 && S_ISFIFO(in_stat.st_mode)) {
        input.assign(::dup(STDIN_FILENO));
        watch_stdin(input, io, std::shared_ptr<char[]>(new char[256]));
    }

    std::printf("{\"pages\":%u,\"control\":%u}\n", unsigned{(*page_server)->port()},
                unsigned{(*control_server)->port()});
    std::fflush(stdout);
    io.run();
    return 0;
}
