#pragma once
// Code run as another user of the machine, for what root's rights hide: what
// another user can read, and a file of mode 0444 that root would still write.
// The body runs in a child process (fork) under a user id that owns nothing,
// without root's groups.

#include <sys/types.h>

#include <expected>
#include <functional>
#include <string>

namespace harnwick::testing {

// The user id the body runs as ("nobody" on Debian).
inline constexpr uid_t k_other_uid = 65534;

// Runs `body` as `k_other_uid` and gives the text it returned; why not when
// this process is not root or the child did not end normally. Fork from a test
// that has started no threads of its own.
std::expected<std::string, std::string> as_other_user(const std::function<std::string()>& body);

}  // namespace harnwick::testing
