#pragma once
// The name a thread shows in debuggers, `top -H` and crash reports. The core's
// threads name themselves through this, so no other part of the core needs the
// system's thread headers.

#include <cstddef>
#include <string_view>

namespace harnwick {

// The system keeps at most this many bytes of a thread's name.
inline constexpr std::size_t k_thread_name_limit = 15;

// Names the calling thread; a name longer than k_thread_name_limit is cut
// there (the core's names are ASCII, so no character is split). A name the
// system refuses leaves the old one: a name is only a help.
void set_current_thread_name(std::string_view name);

}  // namespace harnwick
