#pragma once
// A job run on a thread of its own with a stack of a chosen size, waited for
// until it ends. std::thread cannot choose its stack, so this goes through
// the system's threads: one implementation per system, chosen in the build
// (platform/linux/core/startup/linux_stack_thread.cpp on the POSIX thread
// attributes, platform/windows/core/startup/win32_stack_thread.cpp).

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace harnwick {

// Runs `job` on a new thread named `name` with `stack_bytes` of stack and
// returns when it has ended. The error is the system's reason, with its
// number, when the thread cannot be made ("Invalid argument (os error 22)").
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          std::string_view name,
                                                          std::move_only_function<void()> job);

}  // namespace harnwick
