#pragma once
// The name a thread shows in debuggers, `top -H` and crash reports. The core's
// threads name themselves through this, so no part of the core needs the
// system's thread headers. One implementation per system, chosen in the build
// (platform/linux/core/base/linux_thread_name.cpp,
// platform/windows/core/base/win32_thread_name.cpp).

#include <cstddef>
#include <string_view>

namespace harnwick {

// The most bytes of a thread's name that every system keeps (Linux keeps no
// more); the names are cut here on every system, so they read alike.
inline constexpr std::size_t k_thread_name_limit = 15;

// Names the calling thread; a name longer than k_thread_name_limit is cut
// there (the core's names are ASCII, so no character is split). A name the
// system refuses leaves the old one: a name is only a help.
void set_current_thread_name(std::string_view name);

}  // namespace harnwick
