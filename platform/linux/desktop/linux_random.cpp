#include "platform/linux/desktop/linux_random.h"

#include <sys/random.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace harnwick {

std::expected<void, PlatformError> random_bytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(PlatformError{"getrandom failed: " +
                                                 std::generic_category().message(errno)});
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace harnwick
